// The subtitle files found beside a video, and their sources in the channel's pipeline.
#include "graph/subtitle_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <gst/tag/tag.h>

#include "base/gst_ref.h"
#include "graph/media_graph.h"

GST_DEBUG_CATEGORY_EXTERN(strevo_graph_debug);
#define GST_CAT_DEFAULT strevo_graph_debug

namespace strevo {
namespace {

using GStr = std::unique_ptr<char, GFreeDeleter>;

// A folder with more entries than this is not searched further.
constexpr int kMaxEntriesScanned = 100000;
// How long one subtitle file may take to list its stream.
constexpr auto kFileWait = std::chrono::milliseconds(3000);

// "film" for "/videos/film.mkv"; the whole name when it has no extension (or only a leading dot).
std::string Stem(const std::string &base) {
    const size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

bool IsSubtitleExtension(const std::string &ext) {
    for (const char *known : kSubtitleExtensions)
        if (g_ascii_strcasecmp(ext.c_str(), known) == 0) return true;
    return false;
}

// The tag between the video's stem and the extension of a subtitle file name ("en" of
// "film.en.srt"); empty for the exact name.
std::string TagOf(const std::string &stem, const std::string &name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= stem.size()) return {};
    return name.substr(stem.size() + 1, dot - stem.size() - 1);
}

struct FileSource {
    StreamRouter *router;
    MediaGraph *graph;
    GstElement *bin;   // the bin the source lives in, which outlives it; the source's handlers own this
    std::string name;  // the stream name
    std::atomic<bool> listed{false};
};

void OnFilePadAdded(GstElement *, GstPad *pad, gpointer data) {
    auto *source = static_cast<FileSource *>(data);
    // Only subtitles join: whatever else a file that merely carries a subtitle extension holds
    // stays unlinked.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || StreamKindOfPad(pad) != StreamOther) return;
    GstPad *ghost = gst_ghost_pad_new(nullptr, pad);
    if (!ghost) return;
    gst_pad_set_active(ghost, TRUE);
    if (!gst_element_add_pad(source->bin, ghost)) return;  // the bin took the floating reference
    source->router->RouteSelectable(ghost, source->name);
}

void OnFileNoMorePads(GstElement *, gpointer data) {
    auto *source = static_cast<FileSource *>(data);
    source->listed = true;
    source->graph->NotifyChanged();
}

// GStreamer's subtitle type finder looks at the first 129 bytes of a file and decides nothing for a
// shorter one (a single short cue), so the decoder would refuse such a file. A file that short, but
// not empty, and named as a subtitle file goes straight to the subtitle parser, which tells the text
// formats apart itself and fails, like any unreadable file, when it finds none.
constexpr goffset kTypeFinderPeek = 129;

bool ParsedByName(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0 && st.st_size < kTypeFinderPeek;
}

// The parsed stream joins the subtitle streams once the parser has found the file's format and its
// caps are set. The first event pushed after that (caps, or stream-start ahead of them) links it,
// so the events kept for it and every cue go on to the stream's selector in order. Runs on the
// streaming thread with the pad's lock released, as the decoder's pad-added does.
GstPadProbeReturn OnParsedEvent(GstPad *pad, GstPadProbeInfo *, gpointer data) {
    auto *source = static_cast<FileSource *>(data);
    if (!gst_pad_has_current_caps(pad) || source->listed.exchange(true)) return GST_PAD_PROBE_OK;
    OnFilePadAdded(nullptr, pad, source);
    source->graph->NotifyChanged();
    return GST_PAD_PROBE_OK;
}

// Fills bin with the source of one file, which owns state from then on (it goes when the element
// holding it is disposed, after which nothing calls it). False when an element is missing.
bool BuildDecodedSource(GstElement *bin, const char *uri, const std::string &number, FileSource *state) {
    GstElement *decoder = gst_element_factory_make("uridecodebin", ("Subtitle Source " + number).c_str());
    if (!decoder || !gst_bin_add(GST_BIN(bin), decoder)) {
        if (decoder) gst_object_unref(gst_object_ref_sink(decoder));
        delete state;
        return false;
    }
    g_object_set(decoder, "uri", uri, nullptr);
    g_signal_connect_data(decoder, "pad-added", G_CALLBACK(OnFilePadAdded), state,
                          [](gpointer p, GClosure *) { delete static_cast<FileSource *>(p); }, GConnectFlags(0));
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(OnFileNoMorePads), state);
    return true;
}

// filesrc ! subparse ! capsfilter: the parser asks what follows it for caps before it has a
// peer outside the bin, which the filter answers.
bool BuildParsedSource(GstElement *bin, const std::string &file, const std::string &number, FileSource *state) {
    GstElement *reader = gst_element_factory_make("filesrc", ("Subtitle Source " + number).c_str());
    GstElement *parser = gst_element_factory_make("subparse", ("Subtitle Parser " + number).c_str());
    GstElement *text = gst_element_factory_make("capsfilter", ("Subtitle Text " + number).c_str());
    if (!reader || !parser || !text) {
        for (GstElement *e : {reader, parser, text})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        delete state;
        return false;
    }
    g_object_set(reader, "location", file.c_str(), nullptr);
    GstCaps *caps = gst_caps_new_empty_simple("text/x-raw");
    g_object_set(text, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), reader, parser, text, nullptr);
    GstRef<GstPad> output(gst_element_get_static_pad(text, "src"));
    if (!gst_element_link_many(reader, parser, text, nullptr) || !output) {
        delete state;
        return false;
    }
    gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnParsedEvent, state,
                      [](gpointer p) { delete static_cast<FileSource *>(p); });
    return true;
}

}  // namespace
}  // namespace strevo

// The bin a subtitle file's source lives in. An error of the source stays its own: it reaches the
// pipeline as a warning, so it neither fails the pipeline's state change nor the channel.
extern "C" {

struct StrevoOptionalBin {
    GstBin parent;
};
struct StrevoOptionalBinClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(StrevoOptionalBin, strevo_optional_bin, GST_TYPE_BIN)

static void strevo_optional_bin_handle_message(GstBin *bin, GstMessage *message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        GstMessage *warning = gst_message_new_warning(GST_MESSAGE_SRC(message), error, debug);
        g_clear_error(&error);
        g_free(debug);
        gst_message_unref(message);
        message = warning;
    }
    GST_BIN_CLASS(strevo_optional_bin_parent_class)->handle_message(bin, message);
}

static void strevo_optional_bin_class_init(StrevoOptionalBinClass *klass) {
    GST_BIN_CLASS(klass)->handle_message = strevo_optional_bin_handle_message;
}

static void strevo_optional_bin_init(StrevoOptionalBin *) {}

}  // extern "C"

namespace strevo {

std::vector<std::string> FindSubtitleFiles(const std::string &videoPath) {
    std::vector<std::string> found;
    if (videoPath.empty()) return found;
    GStr dir(g_path_get_dirname(videoPath.c_str()));
    GStr base(g_path_get_basename(videoPath.c_str()));
    if (!dir || !base) return found;
    const std::string stem = Stem(base.get());
    if (stem.empty() || stem == "." || stem == G_DIR_SEPARATOR_S) return found;
    struct stat video {};
    const bool videoKnown = stat(videoPath.c_str(), &video) == 0;

    GDir *folder = g_dir_open(dir.get(), 0, nullptr);
    if (!folder) return found;
    std::vector<std::pair<bool, std::string>> names;  // (not the exact name, file name)
    int scanned = 0;
    for (const char *entry = g_dir_read_name(folder); entry && scanned < kMaxEntriesScanned;
         entry = g_dir_read_name(folder), ++scanned) {
        const std::string name = entry;
        // The stem, a dot, then an optional tag and the extension.
        if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
            continue;
        const size_t dot = name.rfind('.');
        if (!IsSubtitleExtension(name.substr(dot + 1))) continue;
        const std::string path = std::string(dir.get()) + G_DIR_SEPARATOR_S + name;
        // Regular files only: a FIFO would block the open, a device or folder is no subtitle file.
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (videoKnown && st.st_dev == video.st_dev && st.st_ino == video.st_ino) continue;
        names.emplace_back(dot != stem.size(), name);
    }
    g_dir_close(folder);
    std::sort(names.begin(), names.end());
    for (const auto &n : names) {
        if (found.size() >= kMaxSubtitleFiles) break;
        found.push_back(std::string(dir.get()) + G_DIR_SEPARATOR_S + n.second);
    }
    return found;
}

std::string SubtitleFileStreamName(const std::string &videoPath, const std::string &filePath) {
    GStr videoBase(g_path_get_basename(videoPath.c_str()));
    GStr fileBase(g_path_get_basename(filePath.c_str()));
    if (!videoBase || !fileBase) return {};
    const std::string tag = TagOf(Stem(videoBase.get()), fileBase.get());
    std::string name;
    // A tag that is a language code names the language ("en", "fra"); anything else ("forced")
    // stays in the file name.
    if (!tag.empty()) {
        const std::string code = tag.substr(0, tag.find('.'));
        if (const gchar *language = gst_tag_get_language_name(code.c_str())) name = std::string(language) + " - ";
    }
    return name + fileBase.get();
}

void AddSubtitleFiles(MediaGraph &graph, const std::string &videoPath, const std::vector<std::string> &files,
                      std::chrono::steady_clock::time_point deadline) {
    int count = 0;
    for (const std::string &file : files) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        GStr uri(gst_filename_to_uri(file.c_str(), nullptr));
        if (!uri) continue;
        const std::string number = std::to_string(++count);
        auto *made = static_cast<GstElement *>(
            g_object_new(strevo_optional_bin_get_type(), "name", ("Subtitle File " + number).c_str(), nullptr));
        if (!made) return;
        // Kept until this file is settled, so the state its handlers share stays valid.
        GstRef<GstElement> source = GstRef<GstElement>::Borrow(made);
        auto *state = new FileSource{&graph.Router(), &graph, made, SubtitleFileStreamName(videoPath, file)};
        const bool built = ParsedByName(file) ? BuildParsedSource(made, file, number, state)
                                              : BuildDecodedSource(made, uri.get(), number, state);
        if (!built) return;

        const uint32_t failuresBefore = graph.Bus().optionalErrors;
        graph.MarkOptional(made);
        if (!gst_bin_add(graph.Bin(), made)) {
            graph.ForgetOptional(made);
            continue;
        }
        bool usable = gst_element_sync_state_with_parent(made);
        if (usable) {
            graph.WaitForBus(std::min(deadline, now + kFileWait), [&](const BusState &bus) {
                return state->listed.load() || bus.optionalErrors != failuresBefore;
            });
            usable = state->listed.load();
        }
        if (!usable) {
            // Unreadable, not subtitles, or too slow: out again, with whatever it started.
            GST_WARNING("subtitle file %s left out", file.c_str());
            gst_element_set_locked_state(made, TRUE);
            gst_element_set_state(made, GST_STATE_NULL);
            gst_bin_remove(graph.Bin(), made);
            graph.ForgetOptional(made);
        }
        // A listed file stays optional: a later error of its own never stops the film.
    }
}

}  // namespace strevo
