// The kind table, the shared routines and the null renderer's media-type check.
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "renderers/color_controls.h"
#include "renderers/mixer_output.h"
#include "renderers/null_video.h"
#include "renderers/renderer_element.h"
#include "renderers/renderer_common.h"
#include "renderers/renderer_factory.h"

namespace strevo {
namespace {

// Kinds 1 and 2 have a name but a null create, so a caller must test create before calling it.
// Kinds outside 1 to 7, negative ones included, get the generic name and a null create instead of
// reading past the table.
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
    // 33 / 200 is 0.165 and comes out as 0.16; 199 / 200 is 0.995 and comes out as 0.99. Rounding
    // up would push that right edge to 1.00.
    const NormalizedRect n = NormalizeRect(PixelRect{33, 10, 199, 99}, 200, 100);
    EXPECT_FLOAT_EQ(n.left, 0.16f);
    EXPECT_FLOAT_EQ(n.top, 0.10f);
    EXPECT_FLOAT_EQ(n.right, 0.99f);
    EXPECT_FLOAT_EQ(n.bottom, 0.99f);
    // An empty picture has no size to divide by; the left edge must then be zero, not NaN or
    // infinity.
    const NormalizedRect zero = NormalizeRect(PixelRect{5, 5, 5, 5}, 0, 0);
    EXPECT_EQ(zero.left, 0.0f);
}

TEST(RendererCommon, PinRoutines) {
    gst_init(nullptr, nullptr);
    // With null arguments both routines return 1 and touch nothing. For RemoveIfUnconnected 1 is
    // also the answer after a removal, while 0 means the element stayed.
    EXPECT_EQ(ConnectUpstreamPin(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(RemoveIfUnconnected(nullptr, nullptr), 1);
    GstElement *bin = gst_bin_new(nullptr);
    // A new bin starts with a floating reference; sinking it makes the test the owner, so the
    // unref at the end releases the bin.
    gst_object_ref_sink(bin);
    GstElement *src = nullptr, *sink = nullptr;
    ASSERT_EQ(AddFilterByClassId("videotestsrc", GST_BIN(bin), "src", &src), S_OK_);
    ASSERT_EQ(AddFilterByClassId("fakesink", GST_BIN(bin), "sink", &sink), S_OK_);
    // A failed creation also clears the out pointer, so sink no longer points at the first
    // fakesink and is looked up again by name below.
    EXPECT_EQ(AddFilterByClassId("no-such-element", GST_BIN(bin), "x", &sink), E_FAIL_);
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(AddFilterByClassId("fakesink", nullptr, "x", &sink), E_POINTER_);
    sink = gst_bin_get_by_name(GST_BIN(bin), "sink");

    GstPad *pad = nullptr;
    // The third argument picks linked or unlinked pads. The fakesink's one pad is not linked yet,
    // so a search for a linked one finds nothing; after the connection the search for an unlinked
    // one fails instead.
    EXPECT_EQ(FindPin(sink, GST_PAD_SINK, true, &pad), VFW_E_NOT_FOUND);
    ASSERT_EQ(FindPin(src, GST_PAD_SRC, false, &pad), S_OK_);
    EXPECT_EQ(ConnectUpstreamPin(sink, GST_BIN(bin), pad), S_OK_);
    // FindPin hands back a reference that the caller must release.
    gst_object_unref(pad);
    EXPECT_EQ(RemoveIfUnconnected(sink, GST_BIN(bin)), 0);  // connected: stays
    GstPad *unconnected = nullptr;
    EXPECT_EQ(FindPin(sink, GST_PAD_SINK, false, &unconnected), VFW_E_NOT_FOUND);

    GstElement *lonely = nullptr;
    ASSERT_EQ(AddFilterByClassId("fakesink", GST_BIN(bin), "lonely", &lonely), S_OK_);
    // Nothing is linked to this sink, so it is taken out of the bin. The reference from
    // AddFilterByClassId keeps it alive for the parent check that follows.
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
        // Both threads spin on this flag, so their calls overlap; without it the first could
        // finish before the second was even created.
        std::atomic<bool> go{false};
        std::vector<std::thread> streams;
        for (int t = 0; t < 2; ++t) {
            streams.emplace_back([&] {
                while (!go) std::this_thread::yield();
                // The loser gets null. The winner gets a reference of its own and releases it,
                // while the bin still holds the sink.
                if (GstElement *r = TakeWaitingRenderer(GST_BIN(bin))) {
                    ++taken;
                    gst_object_unref(r);
                }
            });
        }
        go = true;
        // The threads use this round's locals by reference, so both must end before the count is
        // read and the locals go away.
        for (std::thread &t : streams) t.join();
        EXPECT_EQ(taken.load(), 1) << "round " << round;
        // A taken renderer still counts as present in the bin; taking it only stops a second
        // stream from getting it.
        EXPECT_TRUE(HasRendererElement(GST_BIN(bin)));
        // Given back, it waits again.
        ReturnWaitingRenderer(GST_BIN(bin), sink);
        GstElement *again = TakeWaitingRenderer(GST_BIN(bin));
        EXPECT_EQ(again, sink);
        if (again) gst_object_unref(again);
        // A locked element does not follow its bin's state changes, so the lock is cleared before
        // the bin is released.
        gst_element_set_locked_state(sink, FALSE);
        gst_object_unref(bin);
    }
}

TEST(NullRenderer, AcceptsAnyVideoAndNothingElse) {
    gst_init(nullptr, nullptr);
    EXPECT_EQ(NullRendererCheckMediaType(nullptr), E_POINTER_);
    // Raw, compressed and 16-bit video all pass, even without a size. The audio and text rows
    // share the x-raw ending with video, so that part of the name alone cannot decide.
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

// width and height are what the caller asks for, kept apart from the header's own so that a
// mismatch can be tested. A negative header height means the rows are stored top first.
struct DibCase {
    const char *label;
    BitmapInfoHeader header;
    int32_t width, height;
    bool made;
};

// DibToBitmap against a 3x2 picture whose pixel (x, y), counted from the top row, has blue x,
// green y and red 9: every accepted layout must give the same top-down 32-bit block.
TEST(RendererCommon, DibToBitmapMakesTopDown32BitPixels) {
    auto source = [](int bits, bool bottomUp) {
        std::vector<uint8_t> out;
        for (int row = 0; row < 2; ++row) {
            // Bottom-up data stores the last picture row first: with two rows, stored row 0 holds
            // y = 1.
            const int y = bottomUp ? 1 - row : row;
            for (int x = 0; x < 3; ++x) {
                // A 24-bit row is 9 bytes here, with no padding to a multiple of four, and
                // DibToBitmap must step through it the same way.
                out.insert(out.end(), {uint8_t(x), uint8_t(y), uint8_t(9)});
                // 77 differs from the 255 that 24-bit input gets, so the check below can tell a
                // copied fourth byte from a filled one.
                if (bits == 32) out.push_back(77);
            }
        }
        return out;
    };
    // The header's size without its sign must equal the requested one. INT32_MIN is refused
    // because its positive counterpart does not fit in 32 bits.
    const DibCase cases[] = {
        {"32TopDown", {40, 3, -2, 1, 32, 0, 0, 0, 0, 0, 0}, 3, 2, true},
        {"32BottomUp", {40, 3, 2, 1, 32, 0, 0, 0, 0, 0, 0}, 3, 2, true},
        {"24BottomUp", {40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0}, 3, 2, true},
        {"24TopDown", {40, 3, -2, 1, 24, 0, 0, 0, 0, 0, 0}, 3, 2, true},
        {"sizeNotTheHeaders", {40, 3, 2, 1, 32, 0, 0, 0, 0, 0, 0}, 4, 2, false},
        {"heightNotTheHeaders", {40, 3, 2, 1, 32, 0, 0, 0, 0, 0, 0}, 3, 1, false},
        {"bitFields", {40, 3, 2, 1, 32, 3, 0, 0, 0, 0, 0}, 3, 2, false},
        {"palette8", {40, 3, 2, 1, 8, 0, 0, 0, 0, 0, 0}, 3, 2, false},
        {"zeroWidth", {40, 0, 2, 1, 32, 0, 0, 0, 0, 0, 0}, 0, 2, false},
        {"huge", {40, 100000, 2, 1, 32, 0, 0, 0, 0, 0, 0}, 100000, 2, false},
        {"mostNegativeHeight", {40, 3, INT32_MIN, 1, 32, 0, 0, 0, 0, 0, 0}, 3, 2, false},
    };
    for (const DibCase &c : cases) {
        // The buffer holds 3x2 pixels even for the huge case, so a refusal has to come before any
        // pixel is read.
        const std::vector<uint8_t> pixels =
            source(c.header.bitCount == 24 ? 24 : 32, c.header.height > 0);
        Bitmap *b = DibToBitmap(&c.header, pixels.data(), c.width, c.height);
        ASSERT_EQ(b != nullptr, c.made) << c.label;
        if (!b) continue;
        EXPECT_EQ(b->width, 3);
        EXPECT_EQ(b->height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Output rows are packed at 12 bytes: pixel (2, 1) starts at byte (1 * 3 + 2) * 4
                // = 20.
                const uint8_t *p = b->pixels + (y * 3 + x) * 4;
                EXPECT_EQ(p[0], x) << c.label;
                EXPECT_EQ(p[1], y) << c.label;
                EXPECT_EQ(p[2], 9) << c.label;
                EXPECT_EQ(p[3], c.header.bitCount == 24 ? 255 : 77) << c.label;
            }
        }
        DeleteBitmap(b);
    }
    // This header is valid for a 1x1 picture, which leaves the null argument as the only reason to
    // refuse.
    const BitmapInfoHeader h{40, 1, 1, 1, 32, 0, 0, 0, 0, 0, 0};
    const uint32_t one = 0;
    EXPECT_EQ(DibToBitmap(nullptr, &one, 1, 1), nullptr);
    EXPECT_EQ(DibToBitmap(&h, nullptr, 1, 1), nullptr);
    DeleteBitmap(nullptr);
}

// 16.16 fixed point by the published rules: x 65536 truncated, fraction in the low 16 bits.
TEST(RendererCommon, FixedPointColourValues) {
    // The integer part is the floor and the fraction counts up from it. -0.3 x 65536 truncates to
    // -19660, which is -1 x 65536 + 45876. NaN becomes zero.
    const struct {
        float value;
        int16_t integer;
        uint16_t fraction;
        float back;
    } cases[] = {
        {1.5f, 1, 32768, 1.5f},
        {0.0f, 0, 0, 0.0f},
        {-12.5f, -13, 32768, -12.5f},
        {-0.3f, -1, 45876, -1.0f + 45876.0f / 65536.0f},
        {0.01f, 0, 655, 655.0f / 65536.0f},
        {180.0f, 180, 0, 180.0f},
        {1e9f, 32767, 65535, 32767.0f + 65535.0f / 65536.0f},   // saturates
        {-1e9f, -32768, 0, -32768.0f},
        {std::nanf(""), 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        const Fixed32 f = FloatToFixed(c.value);
        EXPECT_EQ(f.value, c.integer) << c.value;
        EXPECT_EQ(f.fraction, c.fraction) << c.value;
        EXPECT_EQ(FixedToFloat(f), c.back) << c.value;
    }
}

TEST(RendererCommon, LetterboxFitsTheDisplayAspectIntoTheRectangle) {
    // For 128x72 in 160x120 the height is 160 * 72 / 128 = 90, leaving bands of 15. With 16:15
    // pixels, 720 columns show as 768. Bands are measured from the rectangle's own corner, not
    // from zero.
    const struct {
        int32_t w, h, parN, parD;
        PixelRect into, expected;
    } cases[] = {
        {128, 72, 1, 1, {0, 0, 160, 120}, {0, 15, 160, 105}},    // 16:9 in 4:3: bands above, below
        {64, 48, 1, 1, {0, 0, 160, 90}, {20, 0, 140, 90}},       // 4:3 in 16:9: bands left, right
        {64, 48, 1, 1, {10, 20, 138, 116}, {10, 20, 138, 116}},  // same shape: fills it
        {720, 576, 16, 15, {0, 0, 768, 576}, {0, 0, 768, 576}},  // non-square pixels
        {1, 16384, 1, 1, {0, 0, 100, 100}, {49, 0, 50, 100}},    // at least a pixel wide
        {0, 0, 1, 1, {5, 5, 50, 50}, {5, 5, 50, 50}},            // nothing known: the rectangle
    };
    for (const auto &c : cases) {
        const PixelRect r = LetterboxRect(c.into, DisplayAspect(c.w, c.h, c.parN, c.parD));
        EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace strevo
