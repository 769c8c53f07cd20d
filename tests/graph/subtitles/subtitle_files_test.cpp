// Subtitle files beside a video: which names are picked up (and nothing else), how they are listed
// and switched to through the exports, broken or unreadable ones left out without failing the open;
// subtitles of a file without video; the renderer kinds other than 7 drawing the text into the
// frames they show.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "graph/subtitle_files.h"
#include "media_fixtures.h"
#include "strevo.h"

namespace strevo {
namespace {

namespace fs = std::filesystem;

std::string Cue(const char *text, int seconds = 3) { return test::SrtCues(text, seconds); }

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    Folder() {
        char *dir = g_dir_make_tmp("strevo-subtitle-files-XXXXXX", nullptr);
        if (dir) path_ = dir;
        g_free(dir);
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    std::string File(const std::string &name, const std::string &bytes = "x") const {
        const std::string p = path_ + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string Copy(const std::string &from, const std::string &name) const {
        const std::string p = path_ + "/" + name;
        std::error_code error;
        fs::copy_file(from, p, fs::copy_options::overwrite_existing, error);
        return error ? std::string() : p;
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> Names(const std::vector<std::string> &paths) {
    std::vector<std::string> names;
    for (const std::string &p : paths) names.push_back(fs::path(p).filename().string());
    return names;
}

TEST(SubtitleFiles, OnlyFilesBesideTheVideoNamedAfterIt) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string video = folder.File("film.mkv");
    for (const char *name : {"film.srt", "film.en.srt", "film.fr.forced.ass", "film.EN.VTT", "film.ssa", "film.sub",
                             // Not subtitles of this video:
                             "film.srt.bak", "film2.srt", "films.srt", "Film.srt", "film.txt", "film", "film.",
                             ".film.srt", "other.film.srt"})
        folder.File(name);
    ASSERT_TRUE(fs::create_directory(folder.Path() + "/film.dir.srt"));
    ASSERT_EQ(mkfifo((folder.Path() + "/film.fifo.srt").c_str(), 0600), 0);  // would block an open
    Folder elsewhere;
    const std::string outside = elsewhere.File("notes.srt");
    fs::create_symlink(outside, folder.Path() + "/film.link.srt");
    fs::create_symlink(folder.Path() + "/gone", folder.Path() + "/film.dangling.srt");

    // The exact names first, then the tagged ones, each by name.
    const std::vector<std::string> expected = {"film.srt", "film.ssa", "film.sub", "film.EN.VTT", "film.en.srt",
                                               "film.fr.forced.ass", "film.link.srt"};
    EXPECT_EQ(Names(FindSubtitleFiles(video)), expected);
    for (const std::string &p : FindSubtitleFiles(video)) EXPECT_EQ(fs::path(p).parent_path(), folder.Path()) << p;
}

TEST(SubtitleFiles, NamesWithoutExtensionsOrWithPatternCharacters) {
    Folder folder;
    const std::string video = folder.File("f[i]lm*?.mp4");
    folder.File("f[i]lm*?.srt");
    folder.File("film.srt");
    folder.File("fxlmab.srt");
    EXPECT_EQ(Names(FindSubtitleFiles(video)), std::vector<std::string>{"f[i]lm*?.srt"});

    const std::string bare = folder.File("movie");
    folder.File("movie.srt");
    EXPECT_EQ(Names(FindSubtitleFiles(bare)), std::vector<std::string>{"movie.srt"});
    // A video that itself carries a subtitle extension is not its own subtitle file.
    const std::string vobsub = folder.File("clip.sub");
    folder.File("clip.srt");
    EXPECT_EQ(Names(FindSubtitleFiles(vobsub)), std::vector<std::string>{"clip.srt"});
    EXPECT_TRUE(FindSubtitleFiles("").empty());
    EXPECT_TRUE(FindSubtitleFiles(folder.Path() + "/missing-folder/film.mkv").empty());
}

TEST(SubtitleFiles, AtMostEightAreTaken) {
    Folder folder;
    const std::string video = folder.File("many.mkv");
    for (int i = 0; i < 12; ++i) folder.File("many." + std::to_string(10 + i) + ".srt");
    const std::vector<std::string> found = FindSubtitleFiles(video);
    ASSERT_EQ(found.size(), kMaxSubtitleFiles);
    EXPECT_EQ(fs::path(found.front()).filename(), "many.10.srt");
}

TEST(SubtitleFiles, StreamNamesTellTheLanguageAndTheFile) {
    const struct {
        const char *file, *name;
    } cases[] = {
        {"/v/film.srt", "film.srt"},
        {"/v/film.en.srt", "English - film.en.srt"},
        {"/v/film.fra.ass", "French - film.fra.ass"},
        {"/v/film.de.forced.srt", "German - film.de.forced.srt"},
        {"/v/film.forced.srt", "film.forced.srt"},
    };
    for (const auto &c : cases) EXPECT_EQ(SubtitleFileStreamName("/v/film.mkv", c.file), c.name) << c.file;
}

// A 2D clip without subtitles of its own.
test::ClipSpec PlainFlat() {
    test::ClipSpec s;
    s.name = "subtitle-files-flat";
    s.width = 640;
    s.height = 360;
    s.frames = 75;
    s.first = {40, 40, 40};
    return s;
}

test::ClipSpec FlatWithSubtitles() {
    static const std::string cues = Cue("Inside");
    test::ClipSpec s = PlainFlat();
    s.name = "subtitle-files-flat-inside";
    s.subtitles = cues.c_str();
    return s;
}

test::ClipSpec AudioWithSubtitles() {
    static const std::string cues = Cue("Lyrics", 1);
    test::ClipSpec s;
    s.name = "subtitle-files-audio-only";
    s.video = false;
    s.audio = true;
    s.audioEncoder = "vorbisenc";
    s.frames = 25;
    s.subtitles = cues.c_str();
    return s;
}

struct Listed {
    int32_t kind;
    std::string name;
    int32_t enabled;
};

std::vector<Listed> Streams(int32_t h) {
    std::vector<Listed> out;
    for (int32_t i = 0; i < Strevo_ChannelStreamsCount(h); ++i) {
        StrevoStreamInfo info{};
        info.name = "";
        EXPECT_EQ(Strevo_ChannelGetStream(h, i, &info), 1);
        out.push_back({info.kind, info.name ? info.name : "", info.enabled});
    }
    return out;
}

class SubtitleFileChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
    void TearDown() override { Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1); }
};

TEST_F(SubtitleFileChannels, FilesBesideAreListedAfterTheFilesOwnStreams) {
    Folder folder;
    const std::string video = folder.Copy(test::MakeClip(FlatWithSubtitles()), "film.mkv");
    ASSERT_FALSE(video.empty());
    folder.File("film.srt", Cue("Beside"));
    folder.File("film.en.srt", Cue("English beside"));
    test::ChannelScope scope;
    const int32_t h = scope.Open(video, STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    const std::vector<Listed> streams = Streams(h);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0].kind, 1);
    EXPECT_EQ(streams[1].kind, 3);  // the file's own
    EXPECT_EQ(streams[2].kind, 3);
    EXPECT_EQ(streams[2].name, "film.srt");
    EXPECT_EQ(streams[3].kind, 3);
    EXPECT_EQ(streams[3].name, "English - film.en.srt");
    // The file's own subtitles play first.
    EXPECT_EQ(streams[1].enabled, 1);
    EXPECT_EQ(streams[2].enabled, 0);
    EXPECT_EQ(streams[3].enabled, 0);

    ASSERT_EQ(Strevo_ChannelEnableStream(h, 3), 1);
    const std::vector<Listed> after = Streams(h);
    EXPECT_EQ(after[1].enabled, 0);
    EXPECT_EQ(after[3].enabled, 1);
    // Subtitle files are elements of the channel's pipeline like any other.
    bool listed = false;
    Strevo_ChannelGetConnectedFilters(h, nullptr, 0);
    WalkElements(FindChannel(h)->graph->Bin(), [&](int32_t, GstElement *e) {
        listed = listed || std::string(GST_OBJECT_NAME(e)) == "Subtitle File 2";
        return true;
    });
    EXPECT_TRUE(listed);
}

TEST_F(SubtitleFileChannels, UnusableFilesBesideAreLeftOutWithoutFailingTheOpen) {
    Folder folder;
    const std::string video = folder.Copy(test::MakeClip(PlainFlat()), "broken.mkv");
    ASSERT_FALSE(video.empty());
    std::string junk(4096, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919u) >> 3);
    folder.File("broken.srt", junk);                    // no subtitle format
    folder.File("broken.empty.srt", "");                // nothing at all
    chmod(folder.File("broken.locked.srt", Cue("Locked")).c_str(), 0);  // unreadable (unless root)
    folder.File("broken.good.srt", Cue("Good"));
    test::ChannelScope scope;
    const auto start = std::chrono::steady_clock::now();
    SetLastError(ErrorParameter);
    const int32_t h = scope.Open(video, STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(GetLastError(), ErrorParameter);
    int subtitles = 0;
    bool good = false;
    for (const Listed &s : Streams(h)) {
        subtitles += s.kind == 3;
        good = good || s.name == "broken.good.srt";
    }
    EXPECT_TRUE(good);
    EXPECT_LE(subtitles, geteuid() == 0 ? 2 : 1);  // root reads the locked one
    // The film plays to its end all the same.
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(test::WaitFor([&] { return FindChannel(h)->graph->ReachedEndOfStream(); }, 8000));
}

// Subtitles of a file without video are listed and consumed; nothing waits for a picture.
TEST_F(SubtitleFileChannels, AudioFileWithSubtitlesPlays) {
    Folder folder;
    const std::string audio = folder.Copy(test::MakeClip(AudioWithSubtitles()), "song.mka");
    ASSERT_FALSE(audio.empty());
    folder.File("song.srt", Cue("Beside", 1));  // no picture to draw it on: not added
    test::ChannelScope scope;
    const int32_t h = scope.Open(audio, STREVO_RENDERER_OWN);
    ASSERT_NE(h, 0);
    const std::vector<Listed> streams = Streams(h);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].kind + streams[1].kind, 5);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    EXPECT_TRUE(test::WaitFor([&] { return FindChannel(h)->graph->ReachedEndOfStream(); }, 8000));
}

// Renderer kinds without the own renderer get the text drawn into the frames they show.
struct BrightLuma {
    std::atomic<int> frames{0};
    std::atomic<int> bright{0};  // pixels of the last frame with luma 200 or more
};

GstPadProbeReturn CountBright(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *luma = static_cast<BrightLuma *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo vinfo;
    const bool ok = caps && gst_video_info_from_caps(&vinfo, caps) && GST_VIDEO_INFO_IS_YUV(&vinfo);
    if (caps) gst_caps_unref(caps);
    GstVideoFrame frame;
    if (!ok || !gst_video_frame_map(&frame, &vinfo, GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    int bright = 0;
    const auto *y = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0), pstride = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0);
    for (int r = 0; r < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 0); ++r)
        for (int c = 0; c < GST_VIDEO_FRAME_COMP_WIDTH(&frame, 0); ++c) bright += y[r * stride + c * pstride] >= 200;
    gst_video_frame_unmap(&frame);
    luma->bright = bright;
    ++luma->frames;
    return GST_PAD_PROBE_OK;
}

// Counts the frames reaching a sink of a channel, and the bright pixels of the last, while it lives.
class BrightLumaWatch {
public:
    BrightLumaWatch(int32_t handle, const char *sinkName) {
        GstElement *sink = gst_bin_get_by_name(FindChannel(handle)->graph->Bin(), sinkName);
        if (!sink) return;
        pad_ = gst_element_get_static_pad(sink, "sink");
        gst_object_unref(sink);
        if (pad_) probe_ = gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, CountBright, &luma, nullptr);
    }
    ~BrightLumaWatch() {
        if (!pad_) return;
        gst_pad_remove_probe(pad_, probe_);
        gst_object_unref(pad_);
    }
    BrightLumaWatch(const BrightLumaWatch &) = delete;
    BrightLumaWatch &operator=(const BrightLumaWatch &) = delete;
    bool Attached() const { return pad_ != nullptr; }
    // Plays the channel until a few frames came and the last shows text (bounded).
    ::testing::AssertionResult PlaysWithText(int32_t handle) {
        if (Strevo_ChannelPlay(handle) != 1) return ::testing::AssertionFailure() << "play refused";
        if (test::WaitFor([&] { return luma.frames > 3 && luma.bright > 50; }, 3000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "bright pixels " << luma.bright.load() << " after " << luma.frames
                                             << " frames";
    }

    BrightLuma luma;

private:
    GstPad *pad_ = nullptr;
    gulong probe_ = 0;
};

struct KindCase {
    const char *label;
    int32_t kind;
    const char *sink;  // the element the frames reach
};

class OtherKinds : public SubtitleFileChannels, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OtherKinds, TextIsDrawnIntoTheFramesAndGoesWhenTurnedOff) {
    const KindCase &c = GetParam();
    const std::string path = test::MakeClip(FlatWithSubtitles());
    ASSERT_FALSE(path.empty());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, c.kind);
    ASSERT_NE(h, 0);
    BrightLumaWatch watch(h, c.sink);
    ASSERT_TRUE(watch.Attached());
    const BrightLuma &luma = watch.luma;
    EXPECT_TRUE(watch.PlaysWithText(h));
    Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_SUBTITLES, 0);
    const int seen = luma.frames;
    EXPECT_TRUE(test::WaitFor([&] { return luma.frames > seen + 3 && luma.bright == 0; }, 3000))
        << "bright pixels " << luma.bright.load();
    Strevo_ChannelStop(h);
}

GstPadProbeReturn CountTags(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_TAG) ++*static_cast<std::atomic<int> *>(data);
    return GST_PAD_PROBE_OK;
}

// A subtitle stream's tags stop before the subtitle overlay. GStreamer 1.22's text renderer passes
// them on into the video; while a seek flushes the video that push fails, the failure fails the
// subtitle buffer that carried them, and the overlay then draws no subtitles for the rest of the
// channel. On a busy machine that happened after a seek now and then (seen in GStreamer's pad log:
// "renderer:src We're flushing", then "Subtitle chain error"). Here the stream sends new tags while
// it plays: none reaches the overlay, and the text goes on showing.
TEST_F(SubtitleFileChannels, SubtitleTagsStopBeforeTheOverlay) {
    const std::string path = test::MakeClip(FlatWithSubtitles());
    ASSERT_FALSE(path.empty());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    GstBin *bin = FindChannel(h)->graph->Bin();
    GstElement *overlay = gst_bin_get_by_name(bin, "Subtitle Overlay");
    GstElement *queue = gst_bin_get_by_name(bin, "Subtitle Queue");
    ASSERT_TRUE(overlay && queue);
    GstPad *into = gst_element_get_static_pad(overlay, "subtitle_sink");
    GstPad *out = gst_element_get_static_pad(queue, "src");
    gst_object_unref(overlay);
    gst_object_unref(queue);
    ASSERT_TRUE(into && out);
    std::atomic<int> reached{0};
    const gulong probe = gst_pad_add_probe(into, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, CountTags, &reached, nullptr);
    BrightLumaWatch watch(h, "NULL Video Renderer");
    ASSERT_TRUE(watch.Attached());
    const BrightLuma &luma = watch.luma;
    EXPECT_TRUE(watch.PlaysWithText(h));
    // New tags of the subtitle stream leave the queue (whose input has all the file's cues and
    // its end already: the queue holds them until their time).
    gst_pad_push_event(out, gst_event_new_tag(gst_tag_list_new(GST_TAG_SUBTITLE_CODEC, "SubRip", nullptr)));
    const int seen = luma.frames;
    EXPECT_TRUE(test::WaitFor([&] { return luma.frames > seen + 10; }, 3000));
    EXPECT_GT(luma.bright.load(), 50);
    EXPECT_EQ(reached.load(), 0) << "tags reached the overlay";
    Strevo_ChannelStop(h);
    gst_pad_remove_probe(into, probe);
    gst_object_unref(into);
    gst_object_unref(out);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherKinds,
                         ::testing::Values(KindCase{"Null", STREVO_RENDERER_NULL, "NULL Video Renderer"},
                                           KindCase{"Window", STREVO_RENDERER_VMR7_WINDOW, "Video Renderer"}),
                         [](const ::testing::TestParamInfo<KindCase> &p) { return std::string(p.param.label); });

// GStreamer 1.22's type finder still decides nothing for a subtitle file of one short cue, which
// is why such files go to the parser by their name (when this fails, GStreamer finds them itself
// and the by-name path in subtitle_files.cpp can go).
TEST(GStreamerMends, TypeFinderStillMissesAShortSubtitleFile) {
    gst_init(nullptr, nullptr);
    const std::string cue = "1\n00:00:00,000 --> 00:00:03,000\nShort\n";
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps *caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8 *>(cue.data()),
                                                  cue.size(), &probability);
    EXPECT_EQ(caps, nullptr) << "GStreamer now finds a short subtitle file: " << (caps ? gst_caps_to_string(caps) : "");
    if (caps) gst_caps_unref(caps);
    // A longer file of the same cues is found, so the mend is about length alone.
    std::string longer;
    while (longer.size() < 200) longer += cue + "\n";
    caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8 *>(longer.data()), longer.size(),
                                         &probability);
    ASSERT_NE(caps, nullptr);
    EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "application/x-subtitle");
    gst_caps_unref(caps);
}

// Files shorter than the type finder's window (one short cue) are read by their name: each text
// format is listed, and its text is drawn once chosen; a short file that is no subtitles is left out.
TEST_F(SubtitleFileChannels, ShortFilesBesideAreReadByTheirName) {
    struct ShortFile {
        const char *name;
        const char *bytes;
        bool listed;
    };
    const ShortFile files[] = {
        {"short.srt", "1\n00:00:00,000 --> 00:00:03,000\nShort\n", true},
        {"short.en.vtt", "WEBVTT\n\n00:00.000 --> 00:03.000\nShort\n", true},
        {"short.fr.sub", "{0}{75}Short\n", true},
        {"short.junk.srt", "nothing to see\n", false},
    };
    Folder folder;
    const std::string video = folder.Copy(test::MakeClip(PlainFlat()), "short.mkv");
    ASSERT_FALSE(video.empty());
    for (const ShortFile &f : files) {
        ASSERT_LT(std::strlen(f.bytes), 129u) << f.name;
        folder.File(f.name, f.bytes);
    }
    test::ChannelScope scope;
    const int32_t h = scope.Open(video, STREVO_RENDERER_NULL);
    ASSERT_NE(h, 0);
    const std::vector<Listed> streams = Streams(h);
    for (const ShortFile &f : files) {
        const bool found = std::any_of(streams.begin(), streams.end(), [&](const Listed &s) {
            return s.kind == 3 && s.name.find(f.name) != std::string::npos;
        });
        EXPECT_EQ(found, f.listed) << f.name;
    }
    int32_t srt = -1;
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].name == "short.srt") srt = static_cast<int32_t>(i);
    ASSERT_GE(srt, 0);
    ASSERT_EQ(Strevo_ChannelEnableStream(h, srt), 1);

    BrightLumaWatch watch(h, "NULL Video Renderer");
    ASSERT_TRUE(watch.Attached());
    EXPECT_TRUE(watch.PlaysWithText(h));
    Strevo_ChannelStop(h);
}

}  // namespace
}  // namespace strevo
