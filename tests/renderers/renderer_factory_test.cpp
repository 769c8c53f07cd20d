// The kind table, the shared routines and the null renderer's media-type check.
#include <string>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "renderers/null_video.h"
#include "renderers/renderer_element.h"
#include "renderers/renderer_common.h"
#include "renderers/renderer_factory.h"

namespace strevo {
namespace {

TEST(RendererFactory, KindTableNamesAndObjects) {
    const struct {
        int32_t kind;
        const char *name;
        bool makesObject;
    } rows[] = {{1, "VMR7 Window Mode", false}, {2, "VMR9 Window Mode", false},
                {3, "VMR7 Windowless", true},   {4, "VMR9 Windowless", true},
                {5, "EVR", true},               {6, "NULL Video Renderer", true},
                {7, "User Video Renderer", true}, {0, "Video Renderer", false},
                {8, "Video Renderer", false},   {-1, "Video Renderer", false}};
    for (const auto &r : rows) {
        EXPECT_STREQ(RendererKindInfo(r.kind).name, r.name) << r.kind;
        EXPECT_EQ(RendererKindInfo(r.kind).create != nullptr, r.makesObject) << r.kind;
    }
}

TEST(RendererCommon, NormalizeRectTruncatesToHundredths) {
    const NormalizedRect n = NormalizeRect(PixelRect{33, 10, 199, 99}, 200, 100);
    EXPECT_FLOAT_EQ(n.left, 0.16f);
    EXPECT_FLOAT_EQ(n.top, 0.10f);
    EXPECT_FLOAT_EQ(n.right, 0.99f);
    EXPECT_FLOAT_EQ(n.bottom, 0.99f);
    const NormalizedRect zero = NormalizeRect(PixelRect{5, 5, 5, 5}, 0, 0);
    EXPECT_EQ(zero.left, 0.0f);
}

TEST(RendererCommon, PinRoutines) {
    gst_init(nullptr, nullptr);
    EXPECT_EQ(ConnectUpstreamPin(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(RemoveIfUnconnected(nullptr, nullptr), 1);
    GstElement *bin = gst_bin_new(nullptr);
    gst_object_ref_sink(bin);
    GstElement *src = nullptr, *sink = nullptr;
    ASSERT_EQ(AddFilterByClassId("videotestsrc", GST_BIN(bin), "src", &src), S_OK_);
    ASSERT_EQ(AddFilterByClassId("fakesink", GST_BIN(bin), "sink", &sink), S_OK_);
    EXPECT_EQ(AddFilterByClassId("no-such-element", GST_BIN(bin), "x", &sink), E_FAIL_);
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(AddFilterByClassId("fakesink", nullptr, "x", &sink), E_POINTER_);
    sink = gst_bin_get_by_name(GST_BIN(bin), "sink");

    GstPad *pad = nullptr;
    EXPECT_EQ(FindPin(sink, GST_PAD_SINK, true, &pad), VFW_E_NOT_FOUND);
    ASSERT_EQ(FindPin(src, GST_PAD_SRC, false, &pad), S_OK_);
    EXPECT_EQ(ConnectUpstreamPin(sink, GST_BIN(bin), pad), S_OK_);
    gst_object_unref(pad);
    EXPECT_EQ(RemoveIfUnconnected(sink, GST_BIN(bin)), 0);  // connected: stays
    GstPad *unconnected = nullptr;
    EXPECT_EQ(FindPin(sink, GST_PAD_SINK, false, &unconnected), VFW_E_NOT_FOUND);

    GstElement *lonely = nullptr;
    ASSERT_EQ(AddFilterByClassId("fakesink", GST_BIN(bin), "lonely", &lonely), S_OK_);
    EXPECT_EQ(RemoveIfUnconnected(lonely, GST_BIN(bin)), 1);
    EXPECT_EQ(GST_OBJECT_PARENT(lonely), nullptr);
    gst_object_unref(lonely);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(bin);
}

// Two video streams asking for the waiting renderer at once: exactly one gets it, every round.
TEST(RendererElement, OnlyOneStreamTakesTheWaitingRenderer) {
    gst_init(nullptr, nullptr);
    for (int round = 0; round < 200; ++round) {
        GstElement *bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        ASSERT_TRUE(AddRendererElement(GST_BIN(bin), sink, "User Video Renderer"));
        std::atomic<int> taken{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> streams;
        for (int t = 0; t < 2; ++t) {
            streams.emplace_back([&] {
                while (!go) std::this_thread::yield();
                if (GstElement *r = TakeWaitingRenderer(GST_BIN(bin))) {
                    ++taken;
                    gst_object_unref(r);
                }
            });
        }
        go = true;
        for (std::thread &t : streams) t.join();
        EXPECT_EQ(taken.load(), 1) << "round " << round;
        EXPECT_TRUE(HasRendererElement(GST_BIN(bin)));
        // Given back, it waits again.
        ReturnWaitingRenderer(GST_BIN(bin), sink);
        GstElement *again = TakeWaitingRenderer(GST_BIN(bin));
        EXPECT_EQ(again, sink);
        if (again) gst_object_unref(again);
        gst_element_set_locked_state(sink, FALSE);
        gst_object_unref(bin);
    }
}

TEST(NullRenderer, AcceptsAnyVideoAndNothingElse) {
    gst_init(nullptr, nullptr);
    EXPECT_EQ(NullRendererCheckMediaType(nullptr), E_POINTER_);
    const struct {
        const char *caps;
        Status expected;
    } cases[] = {{"video/x-raw,format=I420,width=2,height=2", S_OK_},
                 {"video/x-h264,stream-format=avc", S_OK_},
                 {"video/x-raw,format=Y444_16LE", S_OK_},
                 {"audio/x-raw,format=S16LE", VFW_E_TYPE_NOT_ACCEPTED},
                 {"text/x-raw", VFW_E_TYPE_NOT_ACCEPTED}};
    for (const auto &c : cases) {
        GstCaps *caps = gst_caps_from_string(c.caps);
        EXPECT_EQ(NullRendererCheckMediaType(caps), c.expected) << c.caps;
        gst_caps_unref(caps);
    }
    EXPECT_EQ(static_cast<uint32_t>(VFW_E_TYPE_NOT_ACCEPTED), 0x8004022Au);
}

}  // namespace
}  // namespace strevo
