// Media fixtures: clips made with gst_parse_launch pipelines from solid-colour test sources.
#include "media_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <gst/gst.h>

namespace strevo::test {
namespace {

// Turns clip specs into GStreamer pipeline descriptions, runs them, and keeps the files in one
// temporary folder that is deleted when the process exits. MakeClip has Description write the
// pipeline text and RunToEnd play it, then remembers the outcome under the clip's name. Subtitle
// text and the damaged copies go to the same folder through WriteFile, so all file names share one
// namespace. The functions at the end fill in specs for common clips, leaving the other fields at
// their defaults.
struct FixtureFolder {
    std::string path;
    FixtureFolder() {
        gchar *dir = g_dir_make_tmp("strevo-fixtures-XXXXXX", nullptr);
        if (dir) {
            path = dir;
            g_free(dir);
        }
    }
    ~FixtureFolder() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// Opaque ARGB in hex: R200 G100 B50 becomes 0xFFC86432.
std::string ColourArg(Rgb c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0xFF%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// The limited buffer count makes the source send end of stream, which RunToEnd waits for. The caps
// fix size and rate.
std::string SolidSource(const ClipSpec &s, Rgb colour, int w, int h) {
    std::ostringstream o;
    o << "videotestsrc num-buffers=" << s.frames << " pattern=solid-color foreground-color="
      << ColourArg(colour) << " ! video/x-raw,format=BGRx,width=" << w << ",height=" << h
      << ",framerate=" << s.fpsN << "/" << s.fpsD;
    return o.str();
}

// The muxer and file sink come first under the name mux; each video, subtitle or audio branch is
// then appended and links itself to it.
std::string Description(const ClipSpec &s, const std::string &path) {
    std::ostringstream o;
    o << s.muxer << " name=mux ! filesink location=\"" << path << "\" ";
    if (s.video) {
        // With an empty encoder the raw format goes straight to the muxer, and the parser is left
        // out too.
        std::string tail = std::string(" ! videoconvert ! video/x-raw,format=") + s.rawFormat;
        if (*s.encoder) tail += std::string(" ! ") + s.encoder;
        if (*s.encoder && *s.parser) tail += std::string(" ! ") + s.parser;
        tail += " ! queue ! mux. ";
        if (!s.scene.empty()) {
            o << s.scene << tail;
        } else switch (s.layout) {
        case Layout::Flat:
            o << SolidSource(s, s.first, s.width, s.height) << tail;
            break;
        case Layout::SideBySide:
        case Layout::TopBottom: {
            // Each view gets half the frame. A 64x48 side-by-side clip has two 32x48 views with
            // the second at xpos 32; top/bottom has two 64x24 views with the second at ypos 24.
            // Naming sink_0 and sink_1 below ties each colour to its place.
            const bool sbs = s.layout == Layout::SideBySide;
            const int w = sbs ? s.width / 2 : s.width;
            const int h = sbs ? s.height : s.height / 2;
            o << "compositor name=comp background=black sink_1::" << (sbs ? "xpos=" : "ypos=")
              << (sbs ? w : h) << " ! video/x-raw,format=BGRx,width=" << s.width
              << ",height=" << s.height << ",framerate=" << s.fpsN << "/" << s.fpsD << tail
              << SolidSource(s, s.first, w, h) << " ! comp.sink_0 "
              << SolidSource(s, s.second, w, h) << " ! comp.sink_1 ";
            break;
        }
        }
    }
    if (s.subtitles) {
        // Written under a name no video's subtitle files are looked up by.
        const std::string text = WriteFile(std::string(s.name) + "-muxed-subtitles.txt", s.subtitles);
        o << "filesrc location=\"" << text << "\" ! subparse ! queue ! mux.subtitle_%u ";
    }
    if (s.audio) {
        // A buffer of 1764 samples at 44100 Hz lasts 1/25 s, so this matches the sound to the
        // length of the video. Ten frames at 25/1 give 10 buffers; ten at 30000/1001 give 250250 /
        // 30000, rounded down to 8. Very short clips still get one.
        int buffers = s.video ? std::max(1, s.frames * 25 * s.fpsD / s.fpsN) : s.frames;
        o << "audiotestsrc num-buffers=" << buffers
          << " samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! audioconvert";
        if (*s.audioEncoder) o << " ! " << s.audioEncoder;
        o << " ! queue ! mux. ";
    }
    return o.str();
}

bool RunToEnd(const std::string &description) {
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    // The parser can return a pipeline together with an error. That counts as failure too, and the
    // pipeline has to be released.
    if (error) {
        std::fprintf(stderr, "fixture pipeline: %s\n", error->message);
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Returns null when neither message came within 60 s, which leaves ok false.
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        std::fprintf(stderr, "fixture pipeline error: %s\n", err ? err->message : "?");
        if (err) g_error_free(err);
    }
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    // An element must be in the NULL state before its last reference goes; this also makes the
    // sink close the file before the path is handed out.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace

const std::string &FixtureDir() {
    static FixtureFolder folder;
    return folder.path;
}

// The name alone is the key: a second spec with the same name gets the first one's file, whatever
// its other fields say. A failure is remembered as "" and not tried again. The lock is held while
// the pipeline runs, so two threads asking for one clip cannot both write it.
std::string MakeClip(const ClipSpec &spec) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    gst_init(nullptr, nullptr);
    auto found = made.find(spec.name);
    if (found != made.end()) return found->second;
    const std::string path = FixtureDir() + "/" + spec.name + "." + spec.extension;
    std::string result = RunToEnd(Description(spec, path)) ? path : std::string();
    made[spec.name] = result;
    return result;
}

std::string WriteFile(const std::string &name, const std::string &bytes) {
    const std::string path = FixtureDir() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

static std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

std::string TruncatedCopy(const std::string &path, const std::string &name, size_t keep) {
    std::string bytes = ReadAll(path);
    if (bytes.size() > keep) bytes.resize(keep);
    return WriteFile(name, bytes);
}

std::string CorruptedCopy(const std::string &path, const std::string &name, size_t from) {
    std::string bytes = ReadAll(path);
    // A xorshift generator with a fixed start gives the same damage on every run. The start must
    // not be zero, or every value after it would be zero as well.
    uint32_t x = 2463534242u;
    for (size_t i = from; i < bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xFF);
    }
    return WriteFile(name, bytes);
}

ClipSpec SideBySideClip() {
    ClipSpec s;
    s.name = "sbs";
    s.layout = Layout::SideBySide;
    return s;
}

ClipSpec TopBottomClip() {
    ClipSpec s;
    s.name = "tb";
    s.layout = Layout::TopBottom;
    return s;
}

ClipSpec FlatClip() {
    ClipSpec s;
    s.name = "flat";
    return s;
}

// Without video the default of 10 frames counts audio buffers of 1/25 s, which gives 0.4 s.
ClipSpec AudioOnlyClip() {
    ClipSpec s;
    s.name = "audio_only";
    s.video = false;
    s.audio = true;
    s.audioEncoder = "vorbisenc";
    return s;
}

ClipSpec AudioVideoClip() {
    ClipSpec s = SideBySideClip();
    // Needs its own name, or MakeClip could return the silent side-by-side clip.
    s.name = "sbs_audio";
    s.audio = true;
    s.audioEncoder = "vorbisenc";
    return s;
}

ClipSpec NtscRateClip() {
    ClipSpec s = FlatClip();
    s.name = "ntsc";
    s.fpsN = 30000;
    s.fpsD = 1001;
    return s;
}

// Cue i runs from i to i + 1 tenths of a second: i = 9 is cue 10, from 00:00:00,900 to
// 00:00:01,000. Minutes are fixed at 00, so keep seconds below 60. The text is appended outside
// buf and may be of any length.
std::string SrtCues(const char *text, int seconds) {
    std::string srt;
    char buf[64];
    for (int i = 0; i < seconds * 10; ++i) {
        std::snprintf(buf, sizeof buf, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\n", i + 1, i / 10,
                      (i % 10) * 100, (i + 1) / 10, ((i + 1) % 10) * 100);
        srt += buf;
        srt += text;
        srt += "\n\n";
    }
    return srt;
}

}  // namespace strevo::test
