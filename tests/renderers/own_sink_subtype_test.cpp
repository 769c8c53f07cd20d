// The own renderer's sink in every subtype it takes: frames reach the frame callback converted
// (or as they are, for RGB32) with the sample's length, top row first; media type changes keep or
// clear the record and the callback as they should.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "renderers/own_video.h"
#include "strevo.h"

namespace strevo {
namespace {

// Filled by Capture under the lock. The frames field counts every call, while length, top and
// bottom come from the first call only, so later frames cannot overwrite what the test compares.
struct Captured {
    std::mutex lock;
    int frames = 0;
    int32_t length = 0;
    std::vector<uint8_t> top, bottom;  // first pixel of the first and of the last row
};
// The callback signature has no user pointer, so Capture finds its target here. It must be set
// before a frame can arrive and may be cleared only once the pipeline has stopped, because Capture
// uses it without a null check.
Captured *g_captured = nullptr;
// Used only to find the last row, so they must match the size in the pipeline's caps.
int g_width = 64, g_height = 48;

// The frame is read as four bytes a pixel whatever the subtype, while length is that of the sample
// before conversion. For I420 it is 4608, yet the last row is read from byte 12032, so length does
// not bound the reads here.
void STREVO_CALL Capture(uint8_t *frame, int32_t length, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(g_captured->lock);
    if (g_captured->frames++ == 0) {
        g_captured->length = length;
        g_captured->top.assign(frame, frame + 4);
        // For 64 x 48 this is 47 * 64 * 4 = 12032, the first byte of the bottom row when the top
        // row comes first.
        const size_t last = size_t(g_height - 1) * size_t(g_width) * 4;
        g_captured->bottom.assign(frame + last, frame + last + 4);
    }
}

struct SubtypeCase {
    const char *format;
    Subtype subtype;
    int32_t length;  // of a 64 x 48 sample
};

class OwnSinkSubtypeTest : public ::testing::TestWithParam<SubtypeCase> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Strevo_Init(0, 0), 1); }
};

// Bytes are in the order blue, green, red; the fourth is not compared. The tolerance of 9 leaves
// room for YUV rounding and for 5-bit channels, where 100 can come back as 96. The size check
// leaves this helper before any indexing when no frame was captured.
void ExpectBgr(const std::vector<uint8_t> &px, int r, int g, int b, const char *where) {
    ASSERT_EQ(px.size(), 4u) << where;
    EXPECT_NEAR(px[0], b, 9) << where;
    EXPECT_NEAR(px[1], g, 9) << where;
    EXPECT_NEAR(px[2], r, 9) << where;
}

// The two halves differ in colour so that a picture delivered upside down fails: sink_1 starts at
// row 24, half of 48. The caps after videoconvert force the subtype under test on the sink.
TEST_P(OwnSinkSubtypeTest, FramesReachTheCallbackInTheirSubtype) {
    const SubtypeCase &c = GetParam();
    // Top half R200 G100 B50, bottom half R10 G20 B240.
    const std::string description =
        std::string("compositor name=c background=black sink_1::ypos=24 ! "
                    "video/x-raw,width=64,height=48,framerate=25/1 ! videoconvert ! "
                    "video/x-raw,format=") + c.format +
        " ! strevoownsink name=own "
        "videotestsrc num-buffers=3 pattern=solid-color foreground-color=0xFFC86432 ! "
        "video/x-raw,width=64,height=24,framerate=25/1 ! c.sink_0 "
        "videotestsrc num-buffers=3 pattern=solid-color foreground-color=0xFF0A14F0 ! "
        "video/x-raw,width=64,height=24,framerate=25/1 ! c.sink_1";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    // The error is tested rather than the pointer, since gst_parse_launch can return a partly
    // built pipeline along with an error.
    ASSERT_EQ(error, nullptr) << (error ? error->message : "");
    GstElement *own = gst_bin_get_by_name(GST_BIN(pipeline), "own");
    ASSERT_NE(own, nullptr);
    COwnVideoRenderer *renderer = OwnRendererOf(own);
    ASSERT_NE(renderer, nullptr);
    Captured captured;
    g_captured = &captured;
    // Set before any caps: the first subtype keeps it (only a later change of subtype clears it).
    renderer->SetFrameCallback(&Capture);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // Waits for the preroll, by which time the sink has received its caps, so the next check shows
    // that the first media type left the callback in place.
    gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    EXPECT_EQ(renderer->FrameCallback(), &Capture);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // The pipeline posts end of stream only after the sink has handled its last buffer, so all
    // three frames have been delivered by then. An error also ends the wait and fails the type
    // check below.
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
    gst_message_unref(msg);
    gst_object_unref(bus);
    const COwnVideoRenderer::Format f = renderer->CurrentFormat();
    // Going to NULL stops the streaming threads. Only after that can g_captured be cleared and
    // captured be read without its lock.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(own);
    gst_object_unref(pipeline);
    g_captured = nullptr;

    EXPECT_EQ(f.subtype, c.subtype);
    EXPECT_EQ(f.videoWidth, 64);
    EXPECT_EQ(f.videoHeight, 48);
    EXPECT_EQ(f.frameRate, 25.0);
    EXPECT_GE(captured.frames, 3);  // every frame; the preroll frame is shown again at play
    EXPECT_EQ(captured.length, c.length);
    ExpectBgr(captured.top, 200, 100, 50, "top row");
    ExpectBgr(captured.bottom, 10, 20, 240, "bottom row");
}

// Lengths follow from 64 * 48 = 3072 pixels: 4:2:0 formats take 1.5 bytes each (4608), YUY2 and
// the 16-bit RGB formats 2 (6144), BGR 3 (9216) and BGRx 4 (12288).
INSTANTIATE_TEST_SUITE_P(Subtypes, OwnSinkSubtypeTest,
                         ::testing::Values(SubtypeCase{"I420", Subtype::I420, 4608},
                                           SubtypeCase{"YV12", Subtype::YV12, 4608},
                                           SubtypeCase{"NV12", Subtype::NV12, 4608},
                                           SubtypeCase{"YUY2", Subtype::YUY2, 6144},
                                           SubtypeCase{"BGR", Subtype::RGB24, 9216},
                                           SubtypeCase{"RGB15", Subtype::RGB555, 6144},
                                           SubtypeCase{"RGB16", Subtype::RGB565, 6144},
                                           SubtypeCase{"BGRx", Subtype::RGB32, 12288}),
                         [](const auto &p) { return std::string(p.param.format); });

// The caller owns the returned caps and must unref them.
GstCaps *Caps(const char *text) { return gst_caps_from_string(text); }

// A null pointer has its own error code, apart from the refusal of a type. Odd sizes and a frame
// rate of 0/1 are accepted; RGBA, a width of 20000, audio and compressed video are refused.
TEST(OwnSinkMediaType, CheckMediaTypeRefusesWhatItCannotConvert) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    EXPECT_EQ(COwnVideoRenderer::CheckMediaType(nullptr), E_POINTER_);
    const struct {
        const char *caps;
        Status expected;
    } cases[] = {
        {"video/x-raw,format=I420,width=64,height=48,framerate=25/1", S_OK_},
        {"video/x-raw,format=RGB16,width=3,height=5,framerate=0/1", S_OK_},
        {"video/x-raw,format=RGBA,width=64,height=48,framerate=25/1", E_FAIL_},
        {"video/x-raw,format=I420,width=20000,height=16,framerate=25/1", E_FAIL_},
        {"audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved", E_FAIL_},
        {"video/x-h264,width=64,height=48", E_FAIL_},
    };
    for (const auto &c : cases) {
        GstCaps *caps = Caps(c.caps);
        EXPECT_EQ(COwnVideoRenderer::CheckMediaType(caps), c.expected) << c.caps;
        gst_caps_unref(caps);
    }
}

// The steps share one renderer and build on each other, so their order matters.
TEST(OwnSinkMediaType, SubtypeChangeClearsTheCallbackSizeChangeKeepsIt) {
    ASSERT_EQ(Strevo_Init(0, 0), 1);
    GstElement *element = gst_element_factory_make("strevoownsink", nullptr);
    ASSERT_NE(element, nullptr);
    // A new element has a floating reference; sinking it makes the test the owner, matched by the
    // unref at the end.
    gst_object_ref_sink(element);
    COwnVideoRenderer *r = OwnRendererOf(element);
    ASSERT_NE(r, nullptr);
    auto set = [&](const char *text) {
        GstCaps *caps = Caps(text);
        Status s = r->SetMediaType(caps);
        gst_caps_unref(caps);
        return s;
    };
    ASSERT_EQ(set("video/x-raw,format=I420,width=64,height=48,framerate=25/1"), S_OK_);
    // Leaves mode 0, the mode of a fresh record, so the later checks can tell a kept record from a
    // new one.
    EXPECT_EQ(r->Rebuild(1, 1), 1);
    r->SetFrameCallback(&Capture);
    // Same subtype and size, another rate: only the rate changes.
    ASSERT_EQ(set("video/x-raw,format=I420,width=64,height=48,framerate=30000/1001"), S_OK_);
    auto f = r->CurrentFormat();
    // 30000/1001 is about 29.97, and the record holds only the whole part.
    EXPECT_EQ(f.frameRate, 29.0);
    EXPECT_EQ(f.mode, 1);
    EXPECT_EQ(r->FrameCallback(), &Capture);
    // Same subtype, new size: the picture follows the frames, mode, view and callback stay.
    ASSERT_EQ(set("video/x-raw,format=I420,width=128,height=96,framerate=25/1"), S_OK_);
    f = r->CurrentFormat();
    EXPECT_EQ(f.width, 64);  // mode 1 presents half the width
    EXPECT_EQ(f.height, 96);
    EXPECT_EQ(f.view, 1);
    EXPECT_EQ(r->FrameCallback(), &Capture);
    // A new subtype: a fresh record in mode 0 and no callback.
    ASSERT_EQ(set("video/x-raw,format=NV12,width=128,height=96,framerate=25/1"), S_OK_);
    f = r->CurrentFormat();
    EXPECT_EQ(f.subtype, Subtype::NV12);
    EXPECT_EQ(f.mode, 0);
    EXPECT_EQ(f.width, 128);
    EXPECT_EQ(r->FrameCallback(), nullptr);
    // Refused types change nothing.
    EXPECT_EQ(set("video/x-raw,format=RGBA,width=8,height=8,framerate=25/1"), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(r->CurrentFormat().subtype, Subtype::NV12);
    gst_object_unref(element);
}

// Rates are cut to whole numbers, not rounded: 24000/1001 is about 23.98 and gives 23. A zero
// denominator or a negative rate gives 0, and so does a rate below one frame a second such as
// 1/20000000.
TEST(OwnSinkMediaType, ReportedFrameRates) {
    const struct {
        int32_t n, d;
        double rate;
    } cases[] = {{25, 1, 25.0},        {30000, 1001, 29.0}, {24000, 1001, 23.0}, {60, 1, 60.0},
                 {0, 1, 0.0},          {1, 0, 0.0},         {-25, 1, 0.0},       {1, 20000000, 0.0}};
    for (const auto &c : cases)
        EXPECT_EQ(ReportedFrameRate(c.n, c.d), c.rate) << c.n << "/" << c.d;
}

}  // namespace
}  // namespace strevo
