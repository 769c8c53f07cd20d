// Streams and filters of a file channel through the exports, on a Matroska file made at test time
// with one video, two audio (a silent "Main" in English, a loud "Commentary" in French) and one
// subtitle stream.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/library_state.h"
#include "support/audio_level.h"
#include "strevo.h"

namespace strevo {
namespace {

// An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps test processes
// running side by side from overwriting each other's files: process 812 asking for "subs.srt" gets
// /tmp/strevo-streams-812-subs.srt.
std::string TempPath(const char *name) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/strevo-streams-" +
           std::to_string(::getpid()) + "-" + name;
}

// Runs a gst-launch description to its end; false on error or after 30 s.
bool RunPipeline(const std::string &description) {
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline and set an error as well, so each is tested and
    // released on its own, and a partly built pipeline counts as failure.
    if (!pipeline || error) {
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // The pop gives null when the 30 s run out, so a timeout, like an error message, ends up as
    // false.
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

class Streams : public ::testing::Test {
protected:
    // Builds the fixture once for the whole suite. The tests share the finished file and each
    // opens a channel of its own on it.
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        subtitles_ = TempPath("subs.srt");
        file_ = TempPath("four.mkv");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before filesrc reads the file below.
        std::ofstream(subtitles_) << "1\n00:00:00,000 --> 00:00:08,000\nHello\n\n";
        // The branches stand in the order in which the tests index the streams: 0 video, 1 "Main",
        // 2 "Commentary", 3 subtitle. Their lengths match: 120 frames at 15 per second make 8 s,
        // as long as the cue, and 350 audio buffers of the default 1024 samples at 44100 Hz make
        // about 8.1 s.
        const bool made = RunPipeline(
            "matroskamux name=mux ! filesink location=" + file_ +
            " videotestsrc num-buffers=120 ! video/x-raw,width=160,height=120,framerate=15/1"
            " ! vp8enc deadline=1 ! mux."
            " audiotestsrc num-buffers=350 wave=silence ! audio/x-raw,rate=44100,channels=1"
            " ! vorbisenc ! taginject tags=\"language-code=eng,title=Main\" ! mux."
            " audiotestsrc num-buffers=350 wave=sine freq=1000 volume=0.8"
            " ! audio/x-raw,rate=44100,channels=1 ! vorbisenc"
            " ! taginject tags=\"language-code=fra,title=Commentary\" ! mux."
            " filesrc location=" + subtitles_ + " ! subparse ! taginject tags=\"language-code=deu\""
            " ! mux.subtitle_%u");
        ASSERT_TRUE(made) << "cannot make the Matroska fixture";
    }
    static void TearDownTestSuite() {
        std::remove(file_.c_str());
        std::remove(subtitles_.c_str());
    }
    void SetUp() override {
        ASSERT_EQ(Strevo_Init(0, 0), 1);
        // Set between the init and the open, so that the channel is created with the null
        // renderer; the filter test looks for that renderer by name.
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_NULL);
        handle_ = Strevo_StreamCreateFile(file_.c_str(), 0, 0, 0);
        ASSERT_NE(handle_, 0);
    }
    void TearDown() override {
        // The handle is 0 when the open failed or when a test has freed the channel itself.
        if (handle_) Strevo_StreamFree(handle_);
        Strevo_Free();
    }
    // A failed query is recorded but does not stop the test. The caller then gets the zeroed
    // struct, whose name is null, so a test must check the name before building a string from it.
    StrevoStreamInfo Stream(int32_t index) {
        StrevoStreamInfo info{};
        EXPECT_EQ(Strevo_ChannelGetStream(handle_, index, &info), 1) << "stream " << index;
        return info;
    }
    static std::string file_, subtitles_;
    int32_t handle_ = 0;
};
std::string Streams::file_, Streams::subtitles_;

TEST_F(Streams, ListsEveryStreamWithKindNameAndSelection) {
    ASSERT_EQ(Strevo_ChannelStreamsCount(handle_), 4);
    const int32_t kinds[] = {1, 2, 2, 3};
    // The fixture tags the languages as eng, fra and deu, while the names must show them as
    // English words. An empty second part matches any name, because find("") returns 0.
    const char *nameParts[][2] = {{"VP8", ""}, {"Main", "English"}, {"Commentary", "French"},
                                  {"German", ""}};
    // The flags are summed over both audio streams, so the test demands that exactly one plays
    // without fixing which.
    int audioEnabled = 0;
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const StrevoStreamInfo info = Stream(i);
        EXPECT_EQ(info.kind, kinds[i]);
        EXPECT_EQ(info.index, i);
        ASSERT_NE(info.name, nullptr);
        const std::string name = info.name;
        for (const char *part : nameParts[i]) EXPECT_NE(name.find(part), std::string::npos) << name;
        if (info.kind == 2) audioEnabled += info.enabled;
    }
    EXPECT_EQ(Stream(0).enabled, 1);  // the video is shown
    EXPECT_EQ(audioEnabled, 1);
}

TEST_F(Streams, OutOfRangeAndNullGiveZero) {
    StrevoStreamInfo info{};
    // A marker that shows whether a refused call wrote to the caller's struct.
    info.name = "untouched";
    // With four streams the valid indexes are 0 to 3, so 4 is the first one past the end.
    for (int32_t index : {4, -1, 1000, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Strevo_ChannelGetStream(handle_, index, &info), 0);
        EXPECT_STREQ(info.name, "untouched");
        EXPECT_EQ(Strevo_ChannelEnableStream(handle_, index), 0);
    }
    EXPECT_EQ(Strevo_ChannelGetStream(handle_, 0, nullptr), 0);
    // Without a callback this enumeration returns 0, unlike the filter listing, which still
    // returns its count.
    EXPECT_EQ(Strevo_ChannelEnumerateStreams(handle_, nullptr, 0), 0);

    const int32_t stale = handle_ + 1000;
    EXPECT_EQ(Strevo_ChannelStreamsCount(stale), 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_HANDLE);
    EXPECT_EQ(Strevo_ChannelGetStream(stale, 0, &info), 0);
    EXPECT_EQ(Strevo_ChannelEnableStream(stale, 0), 0);
}

// One callback invocation. The name is copied into a string, so the checks made after the
// enumeration do not depend on the pointer still being valid.
struct Call {
    int32_t kind;
    std::string name;
    int32_t index, index2;
    uint32_t user;
};
// Kept at namespace scope because the callback is a plain function and its 32-bit user value
// cannot carry a 64-bit pointer. A test has to clear it before enumerating.
std::vector<Call> calls;
void STREVO_CALL CollectStream(int32_t kind, const char *name, int32_t index, int32_t index2,
                               uint32_t user) {
    calls.push_back({kind, name ? name : "", index, index2, user});
}

TEST_F(Streams, EnumeratesEveryStream) {
    calls.clear();
    EXPECT_EQ(Strevo_ChannelEnumerateStreams(handle_, CollectStream, 42), 4);
    ASSERT_EQ(calls.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].index, i);
        EXPECT_EQ(calls[i].index2, i);
        EXPECT_EQ(calls[i].user, 42u);
        EXPECT_FALSE(calls[i].name.empty());
    }
    EXPECT_EQ(calls[2].kind, 2);
    EXPECT_NE(calls[2].name.find("Commentary"), std::string::npos);
}

// Loudness of the audio that reaches the output, measured on the audio chain's input.
struct Loudness {
    // Negative until a first buffer is measured, so that "nothing heard yet" is not taken for
    // silence. Both fields are atomic because the probe writes them on a streaming thread while
    // the test thread reads.
    std::atomic<double> rms{-1.0};
    std::atomic<int> buffers{0};
};

// Runs for each buffer entering the audio chain and lets it pass on every path. Buffers without
// caps, or in a format other than F32LE and S16LE, leave the last reading as it was.
GstPadProbeReturn MeasureBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *loudness = static_cast<Loudness *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) return GST_PAD_PROBE_OK;
    // The string belongs to the caps, so both comparisons are made before the caps are released.
    const char *format = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
    const bool f32 = format && std::strcmp(format, "F32LE") == 0;
    const bool s16 = format && std::strcmp(format, "S16LE") == 0;
    gst_caps_unref(caps);
    if (!f32 && !s16) return GST_PAD_PROBE_OK;
    if (const std::optional<double> rms = test::BufferRms(buffer, f32)) {
        loudness->rms = *rms;
        ++loudness->buffers;
    }
    return GST_PAD_PROBE_OK;
}

// Waits, bounded, until the audio reaching the output is loud (or silent).
bool WaitForLoudness(const Loudness &l, bool loud, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const double rms = l.rms.load();
        if (rms >= 0 && (loud ? rms > 0.2 : rms < 0.01)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(Streams, EnablingTheOtherAudioSwapsFlagsAndSound) {
    const int32_t main = Stream(1).enabled ? 1 : 2;
    // Maps 1 to 2 and 2 to 1, so the test works whichever audio stream starts out enabled.
    const int32_t other = 3 - main;
    ASSERT_EQ(Stream(main).enabled, 1);
    ASSERT_EQ(Stream(other).enabled, 0);

    Channel *channel = FindChannel(handle_).get();  // the registry keeps it
    ASSERT_NE(channel, nullptr);
    GstElement *chain = gst_bin_get_by_name(channel->graph->Bin(), "Audio Renderer");
    ASSERT_NE(chain, nullptr) << "the file's audio has no audio chain";
    GstPad *input = gst_element_get_static_pad(chain, "sink");
    ASSERT_NE(input, nullptr);
    Loudness loudness;
    // Attached before playback starts, so the first buffers are measured too.
    const gulong probe =
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, MeasureBuffer, &loudness, nullptr);

    ASSERT_EQ(Strevo_ChannelPlay(handle_), 1);
    // Stream 1 is the silent one.
    EXPECT_TRUE(WaitForLoudness(loudness, main == 2, std::chrono::seconds(3)));

    ASSERT_EQ(Strevo_ChannelEnableStream(handle_, other), 1);
    EXPECT_EQ(Stream(other).enabled, 1);
    EXPECT_EQ(Stream(main).enabled, 0);
    EXPECT_EQ(Stream(0).enabled, 1);  // the video stays selected
    EXPECT_EQ(Stream(3).enabled, 1);  // and so do the subtitles
    EXPECT_TRUE(WaitForLoudness(loudness, other == 2, std::chrono::seconds(2)))
        << "the other audio stream is not heard (rms " << loudness.rms.load() << ")";

    // And back.
    ASSERT_EQ(Strevo_ChannelEnableStream(handle_, main), 1);
    EXPECT_EQ(Stream(main).enabled, 1);
    EXPECT_EQ(Stream(other).enabled, 0);
    EXPECT_TRUE(WaitForLoudness(loudness, main == 2, std::chrono::seconds(2)));

    // The confirmation of the switch keeps the flags as they are.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Stream(main).enabled, 1);
    EXPECT_EQ(Stream(other).enabled, 0);

    // The probe may still be running on the streaming thread: the channel goes before loudness.
    gst_pad_remove_probe(input, probe);
    gst_object_unref(input);
    gst_object_unref(chain);
    EXPECT_EQ(Strevo_StreamFree(handle_), 1);
    // Keeps TearDown from freeing the same handle a second time.
    handle_ = 0;
}

std::vector<std::string> filters;
std::vector<int32_t> pages;
// Collects names and page flags in parallel, one entry in each per call, and checks that the two
// unused arguments arrive as zero.
void STREVO_CALL CollectFilter(int32_t zero, const char *name, int32_t hasPages, int32_t zero2) {
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(zero2, 0);
    filters.emplace_back(name);
    pages.push_back(hasPages);
}

TEST_F(Streams, FiltersAreListedAndAddressedByTheSameIndex) {
    filters.clear();
    pages.clear();
    const int32_t count = Strevo_ChannelGetConnectedFilters(handle_, CollectFilter, 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_NONE);
    ASSERT_GT(count, 3);
    EXPECT_EQ(filters.size(), size_t(count));
    for (int32_t p : pages) EXPECT_EQ(p, 0);
    bool renderer = false;
    for (const auto &f : filters) {
        EXPECT_FALSE(f.empty());
        EXPECT_LT(f.size(), 128u);
        renderer = renderer || f == "NULL Video Renderer";
    }
    EXPECT_TRUE(renderer);
    // A null callback still walks the elements and gives the same count.
    EXPECT_EQ(Strevo_ChannelGetConnectedFilters(handle_, nullptr, 0), count);

    // An element whose name converts to nothing is walked and counted, not reported, and keeps
    // its index for the property-page call.
    Channel *channel = FindChannel(handle_).get();  // the registry keeps it
    ASSERT_NE(channel, nullptr);
    GstElement *nameless = gst_element_factory_make("identity", nullptr);
    ASSERT_NE(nameless, nullptr);
    // Renamed before it is added, since GStreamer refuses to rename an object that has a parent.
    // The bin takes over the floating reference, so the test does not release the element.
    gst_object_set_name(GST_OBJECT(nameless), "");
    ASSERT_TRUE(gst_bin_add(channel->graph->Bin(), nameless));
    filters.clear();
    EXPECT_EQ(Strevo_ChannelGetConnectedFilters(handle_, CollectFilter, 0), count + 1);
    // The count rose by one but the number of reported names did not: the nameless element was
    // walked without a callback.
    EXPECT_EQ(filters.size(), size_t(count));

    // Preset to an unrelated error, so that finding no error afterwards proves the call itself
    // reset it.
    SetLastError(STREVO_ERROR_MEMORY);
    Strevo_ShowFilterPropertyPage(handle_, count, 0);  // the last one: no pages, nothing shown
    EXPECT_EQ(GetLastError(), STREVO_ERROR_NONE);
    Strevo_ShowFilterPropertyPage(handle_, count + 1, 0);  // past the last
    EXPECT_EQ(GetLastError(), STREVO_ERROR_PLATFORM);
    Strevo_ShowFilterPropertyPage(handle_, -1, 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_PLATFORM);

    // An unknown handle reports the handle error, distinct from the platform error that a bad
    // index on a valid channel gives.
    EXPECT_EQ(Strevo_ChannelGetConnectedFilters(handle_ + 1000, CollectFilter, 0), 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_HANDLE);
    Strevo_ShowFilterPropertyPage(handle_ + 1000, 0, 0);
    EXPECT_EQ(GetLastError(), STREVO_ERROR_HANDLE);
}

}  // namespace
}  // namespace strevo
