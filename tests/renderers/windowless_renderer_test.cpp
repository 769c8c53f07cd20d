// Kinds 3, 4 and 5 driven through the renderer interface in pipelines of the test's own, fed by
// solid-colour sources: mixing streams with alpha and output rectangles, the colour-keyed overlay
// bitmap, the current image, colour controls, full screen, and the failure paths.
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "core_window_test.h"
#include "graph/channel.h"
#include "media_fixtures.h"
#include "pixel_check.h"
#include "renderers/color_controls.h"
#include "renderers/renderer_common.h"
#include "renderers/renderer_element.h"
#include "renderers/renderer_factory.h"
#include "renderers/windowless_renderers.h"
#include "strevo.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// Colours are chosen so that a swap of red and blue, or one source shown in place of another,
// lands far from the expected value. They pass through I420 on the way to the screen, so the
// checks compare with a tolerance, not exactly.
constexpr test::Rgb kRed{200, 100, 50}, kBlue{10, 20, 240}, kGreen{0, 200, 0};

// Gives the colour expected where one picture lies over another at the given opacity, rounded to
// the nearest step. Half of kBlue over kRed: red 200 - 190 * 0.5 + 0.5 = 105.5, cut to 105, and in
// the same way green 60 and blue 145.
test::Rgb Blend(test::Rgb under, test::Rgb over, double alpha) {
    auto mix = [&](int a, int b) { return static_cast<uint8_t>(a + (b - a) * alpha + 0.5); };
    return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

// A pixel of a bitmap at fractions of its size, as 0x00RRGGBB.
uint32_t BitmapAt(const Bitmap &b, double fx, double fy) {
    // Fractions let one spot serve copies of different sizes: 0.9 of 64 columns is column 57, of
    // 128 columns column 115. The clamp keeps a fraction of 1.0 on the last column instead of one
    // past it.
    const int x = std::min(b.width - 1, static_cast<int>(fx * b.width));
    const int y = std::min(b.height - 1, static_cast<int>(fy * b.height));
    // Rows are taken as tightly packed, four bytes per pixel in the order B, G, R, X with the top
    // row first; the fourth byte is left out of the result.
    const uint8_t *p = b.pixels + (static_cast<size_t>(y) * b.width + x) * 4;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Bitmaps from DibToBitmap and from GetCurrentImage belong to the caller and are released through
// DeleteBitmap, so both go into a BitmapPtr at once.
struct BitmapDeleter {
    void operator()(Bitmap *b) const { DeleteBitmap(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// A point at fractions of a picture and the colour expected there.
struct Spot {
    double fx, fy;
    test::Rgb colour;
};

// Builds the failure text: the colour actually found at each spot. Accepts null, which is what
// ImageShows holds when no poll produced an image.
std::string DescribeSpots(const Bitmap *b, const std::vector<Spot> &spots) {
    if (!b) return "no image";
    std::string s;
    for (const Spot &p : spots)
        s += "(" + std::to_string(p.fx) + "," + std::to_string(p.fy) + ") " +
             test::Describe(BitmapAt(*b, p.fx, p.fy)) + "; ";
    return s;
}

// Polls the renderer's current image until every spot matches.
::testing::AssertionResult ImageShows(CVideoRenderer &r, const std::vector<Spot> &spots,
                                      int timeoutMs = 5000) {
    // Kept outside the lambda so that the failure text describes the last image polled. Each poll
    // frees the previous copy when it stores the new one.
    BitmapPtr last;
    const bool ok = test::WaitFor(
        [&] {
            // Polling is needed because a changed setting shows only once a new picture has been
            // mixed; the first copies after a call may still show the old state.
            last.reset(static_cast<Bitmap *>(r.GetCurrentImage()));
            if (!last) return false;
            for (const Spot &p : spots)
                if (!test::NearMixerPath(BitmapAt(*last, p.fx, p.fy), p.colour)) return false;
            return true;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << DescribeSpots(last.get(), spots);
}

::testing::AssertionResult WindowShows(xcb_connection_t *conn, xcb_window_t window,
                                       const std::vector<Spot> &spots, int timeoutMs = 5000) {
    std::optional<test::X11Image> image;
    // Dereferences the image without a check, so it may be called only after a successful read.
    // Spots are fractions of the whole window, bars included, which is why the callers use windows
    // of the same aspect ratio as the video.
    auto at = [&](const Spot &p) {
        return image->At(std::min(image->width - 1, static_cast<int>(p.fx * image->width)),
                         std::min(image->height - 1, static_cast<int>(p.fy * image->height)));
    };
    const bool ok = test::WaitFor(
        [&] {
            image = test::ReadWindow(conn, window);
            if (!image) return false;
            for (const Spot &p : spots)
                if (!test::NearMixerPath(at(p), p.colour)) return false;
            return true;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    // The last poll may have failed to read the window; without this exit the loop below would
    // dereference an empty optional.
    if (!image) return ::testing::AssertionFailure() << "window could not be read";
    auto failure = ::testing::AssertionFailure();
    for (const Spot &p : spots) failure << "(" << p.fx << "," << p.fy << ") " << test::Describe(at(p)) << "; ";
    return failure;
}

// One input of the mixer. The position in the list given to Rig is the stream number: the first
// source is stream 0.
struct Source {
    test::Rgb colour;
    int width, height;
};

// A pipeline of the test's own: solid-colour sources linked to a renderer of one kind that
// draws into a test window.
class Rig {
public:
    // Builds the sources first, then the renderer, because Attach takes the first source's pad. A
    // failure here is only recorded in attached_ and linkedAll_; Play reports it, so a test has to
    // check Play before it uses the renderer.
    Rig(int32_t kind, xcb_window_t window, int32_t mixerStreams, const std::vector<Source> &sources)
        : kind_(kind) {
        pipeline_ = gst_pipeline_new(nullptr);
        // A new pipeline carries a floating reference. Sinking it makes this object the owner, so
        // that the single unref in the destructor ends it.
        gst_object_ref_sink(pipeline_);
        std::vector<GstPad *> pads;
        for (const Source &s : sources) {
            char description[256];
            std::snprintf(description, sizeof description,
                          "videotestsrc pattern=solid-color foreground-color=0xFF%02X%02X%02X ! "
                          "capsfilter caps=video/x-raw,format=I420,width=%d,height=%d,"
                          "framerate=25/1",
                          s.colour.r, s.colour.g, s.colour.b, s.width, s.height);
            // TRUE asks for ghost pads for unlinked pads, which gives the bin the \"src\" pad
            // fetched below. The colour is written as ARGB: kRed becomes 0xFFC86432.
            GstElement *bin = gst_parse_bin_from_description(description, TRUE, nullptr);
            gst_bin_add(GST_BIN(pipeline_), bin);
            pads.push_back(gst_element_get_static_pad(bin, "src"));
        }
        // The number of mixer inputs is fixed at creation and may exceed the number of sources;
        // the surplus inputs then stay unlinked.
        renderer_.reset(RendererKindInfo(kind).create(mixerStreams));
        const char *name = RendererKindInfo(kind).name;
        attached_ = renderer_->Attach(GST_BIN(pipeline_), window, pads.empty() ? nullptr : pads[0],
                                      name) == 0;
        // Looked up even after a failed Attach, since a refused element may remain in the graph.
        // The lookup returns a reference of its own, or null, and the destructor gives it back.
        element_ = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (attached_ && element_) {
            // The renderer waits locked for a stream in a channel's graph; here it is linked.
            gst_element_set_locked_state(element_, FALSE);
            // Stream 0 was linked by Attach, so the loop starts at 1. One failed link clears
            // linkedAll_ for good.
            for (size_t i = 1; i < pads.size(); ++i)
                linkedAll_ &= ConnectUpstreamPin(element_, GST_BIN(pipeline_), pads[i]) == S_OK_;
        }
        for (GstPad *p : pads) gst_object_unref(p);
    }
    // The order matters. Going to NULL first stops the streaming threads while the renderer and
    // its element still exist; then the renderer goes, then the extra element reference, and the
    // pipeline last. GStreamer requires elements to be in NULL before their last reference is
    // dropped.
    ~Rig() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        renderer_.reset();
        if (element_) gst_object_unref(element_);
        gst_object_unref(pipeline_);
    }

    // Plays the pipeline, waits for its preroll, then drives the renderer as a channel does.
    bool Play(xcb_window_t window) {
        if (!attached_ || !linkedAll_) return false;
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        // The change to PLAYING normally completes in the background, once the sink has its first
        // buffer. Only SUCCESS counts: a preroll still pending after 10 seconds makes Play return
        // false instead of hanging the test.
        if (gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND) !=
            GST_STATE_CHANGE_SUCCESS)
            return false;
        // OnGraphBuilt drops a renderer that has no stream connected, so it must run after the
        // links are made. IsReady afterwards confirms that the renderer was kept.
        renderer_->OnGraphBuilt(GST_BIN(pipeline_));
        renderer_->SetVideoWindow(window, nullptr);
        return renderer_->IsReady() == 1;
    }

    // These accessors lend what the rig owns: callers take no reference and must not use the
    // results after the rig is gone.
    CVideoRenderer &renderer() { return *renderer_; }
    GstElement *element() const { return element_; }
    MixerOutput *output() const { return MixerOutput::Of(element_); }
    GstElement *pipeline() const { return pipeline_; }
    bool attached() const { return attached_; }

private:
    int32_t kind_;
    GstElement *pipeline_ = nullptr;
    GstElement *element_ = nullptr;
    std::unique_ptr<CVideoRenderer> renderer_;
    bool attached_ = false;
    bool linkedAll_ = true;
};

using WindowlessRendererTest = test::CoreWindowTest<>;

// ---- Mixing streams ----

struct MixCase {
    const char *label;
    int32_t kind;
};

class MixingStreamsTest : public WindowlessRendererTest,
                          public ::testing::WithParamInterface<MixCase> {};

// Stream 0 is 64x48 and fills the picture, stream 1 is 32x24 and gets moved, faded and made
// opaque. The image copy and the window are checked separately, as the picture reaches them by
// different ways.
TEST_P(MixingStreamsTest, SecondStreamBlendsIntoItsRectangle) {
    test::X11TestWindow window(conn_, 128, 96);
    Rig rig(GetParam().kind, window.id(), 2, {{kRed, 64, 48}, {kBlue, 32, 24}});
    ASSERT_TRUE(rig.Play(window.id()));
    CVideoRenderer &r = rig.renderer();
    // The native size is that of stream 0; the smaller blue stream does not affect it.
    EXPECT_EQ(r.nativeWidth, 64);
    EXPECT_EQ(r.nativeHeight, 48);
    EXPECT_EQ(r.frameRate, 25.0);

    // Stream 1 over the bottom-right quarter at half opacity.
    EXPECT_EQ(r.SetStreamRect(1, PixelRect{32, 24, 64, 48}), 1);
    // Return values differ between the two setters: SetStreamRect answers 1 for success and 0 for
    // refusal, SetAlpha answers 0 for success and a negative value for refusal.
    EXPECT_EQ(r.SetAlpha(1, 0.5f), 0);
    EXPECT_EQ(r.GetAlpha(1), 0.5f);
    const test::Rgb half = Blend(kRed, kBlue, 0.5);
    // In the 64x48 picture the spot (0.9, 0.25) is pixel (57, 12), right of the rectangle's left
    // edge but above its top, so it must stay pure red. The spot (0.75, 0.75) is pixel (48, 36),
    // inside the rectangle, and shows the blend R105 G60 B145.
    EXPECT_TRUE(ImageShows(r, {{0.25, 0.25, kRed}, {0.9, 0.25, kRed}, {0.75, 0.75, half}}));
    EXPECT_TRUE(WindowShows(conn_, window.id(), {{0.25, 0.25, kRed}, {0.75, 0.75, half}}));

    // Opaque, then stream 0 faded to the black behind it.
    EXPECT_EQ(r.SetAlpha(1, 1.0f), 0);
    EXPECT_EQ(r.SetAlpha(0, 0.0f), 0);
    EXPECT_TRUE(ImageShows(r, {{0.25, 0.25, {0, 0, 0}}, {0.75, 0.75, kBlue}}));

    // Streams and values the mixer does not have.
    EXPECT_LT(r.SetAlpha(2, 0.5f), 0);
    EXPECT_LT(r.SetAlpha(-1, 0.5f), 0);
    EXPECT_LT(r.SetAlpha(0, 1.5f), 0);
    // NaN compares false with both limits, so a check written as \"below 0 or above 1\" would let
    // it through.
    EXPECT_LT(r.SetAlpha(0, std::nanf("")), 0);
    // A stream that does not exist reads as opaque, not as an error.
    EXPECT_EQ(r.GetAlpha(7), 1.0f);
    EXPECT_EQ(r.SetStreamRect(2, PixelRect{0, 0, 10, 10}), 0);
    EXPECT_EQ(r.SetStreamRect(1, PixelRect{30, 10, 20, 40}), 0);  // inverted
}

INSTANTIATE_TEST_SUITE_P(Kinds, MixingStreamsTest,
                         ::testing::Values(MixCase{"vmr7", STREVO_RENDERER_VMR7_WINDOWLESS},
                                           MixCase{"vmr9", STREVO_RENDERER_VMR9_WINDOWLESS}),
                         [](const auto &p) { return std::string(p.param.label); });

// Configured inputs nobody feeds never hold the picture up.
TEST_F(WindowlessRendererTest, UnfedMixerInputsDoNotStallThePicture) {
    // Three inputs are requested and one is linked. A mixer that waited for data on every input
    // would never deliver its first picture, and Play would fail at its preroll timeout.
    for (int32_t kind : {3, 4, 5}) {
        test::X11TestWindow window(conn_, 128, 96);
        Rig rig(kind, window.id(), 3, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id())) << kind;
        EXPECT_TRUE(ImageShows(rig.renderer(), {{0.5, 0.5, kRed}})) << kind;
    }
}

// The enhanced renderer offers no mixing controls: fixed answers, the picture stays as it is.
TEST_F(WindowlessRendererTest, EnhancedRendererHasNoStreamControls) {
    test::X11TestWindow window(conn_, 128, 96);
    Rig rig(STREVO_RENDERER_EVR, window.id(), 1, {{kRed, 64, 48}});
    ASSERT_TRUE(rig.Play(window.id()));
    CVideoRenderer &r = rig.renderer();
    // The answers 0 and 1 here both mean that nothing was done: for SetAlpha, 0 is the success
    // value of kinds 3 and 4. The image checks below confirm that neither call had an effect.
    EXPECT_EQ(r.SetStreamRect(0, PixelRect{0, 0, 32, 24}), 0);
    EXPECT_EQ(r.SetAlpha(0, 0.0f), 1);
    EXPECT_EQ(r.GetAlpha(0), 1.0f);
    EXPECT_EQ(r.DisplayModeChanged(), 0);
    // Kinds 3 and 4 would show black behind a transparent stream, or red in a quarter only.
    EXPECT_TRUE(ImageShows(r, {{0.25, 0.25, kRed}, {0.75, 0.75, kRed}}));
    EXPECT_TRUE(WindowShows(conn_, window.id(), {{0.25, 0.25, kRed}, {0.75, 0.75, kRed}}));
}

// ---- Overlay bitmap ----

// A 16x8 bitmap made from a bottom-up 24-bit DIB: left half the colour key, right half green.
BitmapPtr KeyedBitmap() {
    std::vector<uint8_t> dib(16 * 8 * 3);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A DIB row is padded to a multiple of four bytes; 16 pixels of three bytes make 48,
            // so the rows can be packed without padding. All rows are alike, so this bitmap cannot
            // reveal a vertical flip.
            uint8_t *p = &dib[(static_cast<size_t>(y) * 16 + x) * 3];
            if (x < 8) {
                p[0] = 255, p[1] = 0, p[2] = 255;  // magenta, the key
            } else {
                p[0] = 0, p[1] = 200, p[2] = 0;
            }
        }
    }
    // A positive height marks the rows as bottom-up; the fields set are header size 40, width 16,
    // height 8, one plane and 24 bits per pixel.
    BitmapInfoHeader h{40, 16, 8, 1, 24, 0, 0, 0, 0, 0, 0};
    return BitmapPtr(DibToBitmap(&h, dib.data(), 16, 8));
}

// One overlay drawing and what it should leave at two spots. The source rectangle is stretched
// over the whole destination, so cutting the bitmap down to its right half turns both spots green,
// while the whole bitmap leaves the first spot to the video through the colour key.
struct OverlayCase {
    const char *label;
    int32_t kind;
    PixelRect source;
    float alpha;
    test::Rgb keyedPart;  // at (0.6, 0.75): under the bitmap's left half, or the green when cut away
    test::Rgb greenPart;  // at (0.9, 0.75)
};

class OverlayBitmapTest : public WindowlessRendererTest,
                          public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayBitmapTest, ColourKeyedBitmapOverTheBottomRightQuarter) {
    const OverlayCase &c = GetParam();
    test::X11TestWindow window(conn_, 128, 96);
    Rig rig(c.kind, window.id(), 1, {{kRed, 64, 48}});
    ASSERT_TRUE(rig.Play(window.id()));
    CVideoRenderer &r = rig.renderer();
    BitmapPtr bitmap = KeyedBitmap();
    ASSERT_NE(bitmap, nullptr);

    OverlayBitmapParams p{};
    p.show = 1;
    p.source = c.source;
    // The destination is given in fractions of the picture. The spot at x = 0.6 lies 0.2 into it,
    // column 3 of the 16 in the bitmap and so in the key; x = 0.9 lies 0.8 into it, column 12 and
    // so green. With the source {8, 0, 16, 8} the first spot falls on column 9, which is green
    // too.
    p.destLeft = 0.5f, p.destTop = 0.5f, p.destRight = 1.0f, p.destBottom = 1.0f;
    p.alpha = c.alpha;
    p.colorKey = 0x00FF00FF;  // 0x00BBGGRR magenta
    p.deviceContext = bitmap.get();
    ASSERT_EQ(r.SetOverlayBitmap(&p), 1);
    // The bitmap was copied: changing it afterwards changes nothing.
    std::fill(bitmap->pixels, bitmap->pixels + 16 * 8 * 4, 0);
    // The spots at a height of 0.25 lie outside the destination and guard against an overlay drawn
    // too large or in the wrong place.
    const std::vector<Spot> shown{
        {0.25, 0.25, kRed}, {0.6, 0.75, c.keyedPart}, {0.9, 0.75, c.greenPart}, {0.9, 0.25, kRed}};
    EXPECT_TRUE(ImageShows(r, shown));
    EXPECT_TRUE(WindowShows(conn_, window.id(), shown));

    // Hidden again: only the video; the bitmap's other settings stay for the next show.
    p.show = 0;
    EXPECT_EQ(r.SetOverlayBitmap(&p), 1);
    EXPECT_TRUE(ImageShows(r, {{0.6, 0.75, kRed}, {0.9, 0.75, kRed}}));
    EXPECT_TRUE(WindowShows(conn_, window.id(), {{0.9, 0.75, kRed}}));
}

// R100 G150 B25. Only the green half is blended: pixels of the key colour are left out entirely,
// so the keyed spot stays pure red at half opacity too.
const test::Rgb kHalfGreen = Blend(kRed, kGreen, 0.5);

INSTANTIATE_TEST_SUITE_P(
    Kinds, OverlayBitmapTest,
    ::testing::Values(
        OverlayCase{"vmr7WholeBitmap", 3, {0, 0, 16, 8}, 1.0f, kRed, kGreen},
        OverlayCase{"vmr7GreenHalfOnly", 3, {8, 0, 16, 8}, 1.0f, kGreen, kGreen},
        OverlayCase{"vmr9GreenHalfOnly", 4, {8, 0, 16, 8}, 1.0f, kGreen, kGreen},
        OverlayCase{"vmr9HalfOpaque", 4, {0, 0, 16, 8}, 0.5f, kRed, kHalfGreen},
        // The enhanced renderer blends the whole bitmap whatever source rectangle it is given.
        OverlayCase{"evrIgnoresTheSourceRect", 5, {8, 0, 16, 8}, 1.0f, kRed, kGreen}),
    [](const auto &p) { return std::string(p.param.label); });

// Each attempt starts from a copy of the same valid record and spoils one field, so a refusal can
// be traced to that field.
TEST_F(WindowlessRendererTest, OverlayBitmapRefusals) {
    for (int32_t kind : {3, 4, 5}) {
        test::X11TestWindow window(conn_, 128, 96);
        Rig rig(kind, window.id(), 1, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id()));
        CVideoRenderer &r = rig.renderer();
        BitmapPtr bitmap = KeyedBitmap();
        OverlayBitmapParams good{};
        good.show = 1;
        good.source = {0, 0, 16, 8};
        good.destLeft = 0.0f, good.destTop = 0.0f, good.destRight = 1.0f, good.destBottom = 1.0f;
        good.alpha = 1.0f;
        good.deviceContext = bitmap.get();
        EXPECT_EQ(r.SetOverlayBitmap(nullptr), 0) << kind;
        OverlayBitmapParams p = good;
        p.deviceContext = nullptr;
        EXPECT_EQ(r.SetOverlayBitmap(&p), 0) << kind;
        p = good;
        p.destRight = 1.5f;
        EXPECT_EQ(r.SetOverlayBitmap(&p), 0) << kind;
        p = good;
        p.destLeft = 0.8f, p.destRight = 0.2f;
        EXPECT_EQ(r.SetOverlayBitmap(&p), 0) << kind;
        p = good;
        p.alpha = 2.0f;
        EXPECT_EQ(r.SetOverlayBitmap(&p), 0) << kind;
        p = good;
        p.source = {0, 0, 17, 8};  // beyond the bitmap: refused where the source is used
        EXPECT_EQ(r.SetOverlayBitmap(&p), kind == STREVO_RENDERER_EVR ? 1 : 0) << kind;
        // The unspoilt record is still accepted after the refusals, which shows both that the
        // record was valid and that a refusal leaves the renderer usable.
        EXPECT_EQ(r.SetOverlayBitmap(&good), 1) << kind;
    }
}

// ---- Current image ----

TEST_F(WindowlessRendererTest, CurrentImageIsTheVideoAreaTopRowFirst) {
    // Red with an opaque green bitmap over the bottom half: a copy upside down would show.
    const struct {
        int32_t kind;
        int width, height;  // the copy: the picture as shown for kind 3, the native size for GL
    } cases[] = {{3, 160, 90}, {4, 64, 36}, {5, 64, 36}};
    std::vector<uint8_t> green(4 * 4 * 4);
    // Byte 1 of each four is green, so the bitmap is kGreen throughout.
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 200;
    // The negative height marks the rows as top-down, unlike the bitmap of KeyedBitmap.
    const BitmapInfoHeader header{40, 4, -4, 1, 32, 0, 0, 0, 0, 0, 0};
    BitmapPtr bitmap(DibToBitmap(&header, green.data(), 4, 4));
    ASSERT_NE(bitmap, nullptr);
    for (const auto &c : cases) {
        // The 16:9 video fills the width of this 4:3 window: 160 * 36 / 64 = 90 rows, leaving 15
        // rows of bar above and below. A copy 120 rows high would mean that the bars had been
        // included.
        test::X11TestWindow window(conn_, 160, 120);
        Rig rig(c.kind, window.id(), 1, {{kRed, 64, 36}});
        ASSERT_TRUE(rig.Play(window.id())) << c.kind;
        OverlayBitmapParams p{};
        p.show = 1;
        p.source = {0, 0, 4, 4};
        p.destLeft = 0.0f, p.destTop = 0.5f, p.destRight = 1.0f, p.destBottom = 1.0f;
        p.alpha = 1.0f;
        p.colorKey = 0x00FF00FF;
        p.deviceContext = bitmap.get();
        ASSERT_EQ(rig.renderer().SetOverlayBitmap(&p), 1);
        EXPECT_TRUE(ImageShows(rig.renderer(), {{0.5, 0.2, kRed}, {0.5, 0.8, kGreen}})) << c.kind;
        BitmapPtr image(static_cast<Bitmap *>(rig.renderer().GetCurrentImage()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width) << c.kind;
        EXPECT_EQ(image->height, c.height) << c.kind;
        // Each call hands out a copy of its own.
        BitmapPtr again(static_cast<Bitmap *>(rig.renderer().GetCurrentImage()));
        ASSERT_NE(again, nullptr);
        // Both copies are alive here, so different addresses prove that they are separate objects
        // and that each can be deleted by its own holder.
        EXPECT_NE(again.get(), image.get());
    }
}

// ---- test::Rgb controls ----

struct RangeRow {
    // One expected answer of GetColorRange. The selectors are single bits, so a value such as 3
    // combines two of them and names no control.
    uint32_t property;
    float minimum, maximum, defaultValue, step;
};

TEST_F(WindowlessRendererTest, ColourRangesPerKind) {
    // What kind 5 reports has been through 16.16 fixed point: 0.01 comes back as 655 / 65536.
    const float fixedStep = 655.0f / 65536.0f;
    // The step of 0.01 becomes 0.01 * 65536 = 655.36 in fixed point and is cut to 655, about
    // 0.009995. Limits and defaults are whole numbers and survive the conversion unchanged.
    const struct {
        int32_t kind;
        RangeRow rows[4];
    } kinds[] = {
        {4, {{1, -100, 100, 0, 1}, {2, 0, 2, 1, 0.01f}, {4, -180, 180, 0, 1}, {8, 0, 2, 1, 0.01f}}},
        {5,
         {{1, -100, 100, 0, 1}, {2, 0, 2, 1, fixedStep}, {4, -180, 180, 0, 1},
          {8, 0, 2, 1, fixedStep}}},
    };
    for (const auto &k : kinds) {
        test::X11TestWindow window(conn_, 64, 48);
        Rig rig(k.kind, window.id(), 1, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id()));
        for (const RangeRow &row : k.rows) {
            ColorControlRange range{};
            // The selector is the one field the caller fills in; the other four are the answer.
            range.property = row.property;
            ASSERT_EQ(rig.renderer().GetColorRange(0, &range), 1) << k.kind << " " << row.property;
            EXPECT_EQ(range.minimum, row.minimum);
            EXPECT_EQ(range.maximum, row.maximum);
            EXPECT_EQ(range.defaultValue, row.defaultValue);
            // Exact comparison is possible because 655 / 65536 is representable as a float; kind 4
            // must return the very float 0.01f.
            EXPECT_EQ(range.step, row.step);
        }
        // Selector 3 names no control: refused, the record untouched.
        ColorControlRange untouched{7, 8, 9, 10, 3};
        // The record is prefilled with 7, 8, 9 and 10, none of them an answer in the table above,
        // so a write before the refusal would show.
        EXPECT_EQ(rig.renderer().GetColorRange(0, &untouched), 0);
        EXPECT_EQ(untouched.minimum, 7.0f);
        EXPECT_EQ(untouched.step, 10.0f);
        EXPECT_EQ(rig.renderer().GetColorRange(0, nullptr), 0);
    }
}

// The values reach the colour balance stage in their own order (contrast comes first in the
// record), scaled to the stage's units; kind 5 passes them through 16.16 fixed point.
TEST_F(WindowlessRendererTest, ColourControlsReachTheBalanceStage) {
    const struct {
        int32_t kind;
        // In the order contrast, brightness, hue, saturation. Brightness is divided by 100 and hue
        // by 180, so 20 becomes 0.2 and -90 becomes -0.5; contrast and saturation keep their
        // values.
        ColorControls values;
        double brightness, contrast, hue, saturation;  // on the sink afterwards
    } cases[] = {
        {4, {1.5f, 20.0f, -90.0f, 0.5f}, 0.2, 1.5, -0.5, 0.5},
        {5, {1.5f, 20.0f, -90.0f, 0.5f}, 0.2, 1.5, -0.5, 0.5},
        {4, {0.3f, 0.0f, 0.0f, 1.0f}, 0.0, 0.3f, 0.0, 1.0},
        // 0.3 has no exact 16.16 form: 19660 / 65536.
        {5, {0.3f, 0.0f, 0.0f, 1.0f}, 0.0, 19660.0 / 65536.0, 0.0, 1.0},
    };
    for (const auto &c : cases) {
        test::X11TestWindow window(conn_, 64, 48);
        Rig rig(c.kind, window.id(), 1, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id()));
        ASSERT_EQ(rig.renderer().SetColorControls(0, &c.values), 1) << c.kind;
        GstElement *stage = rig.output()->Balance();
        // The start value 9 lies outside every expected result, so a property that was not read
        // cannot pass by chance.
        double b = 9, k = 9, h = 9, s = 9;
        g_object_get(stage, "brightness", &b, "contrast", &k, "hue", &h, "saturation", &s, nullptr);
        // The tolerance is tight enough to tell the kinds apart: 0.3 and 19660 / 65536 differ by
        // about 0.000012, twelve times the 1e-6 allowed.
        EXPECT_NEAR(b, c.brightness, 1e-6) << c.kind;
        EXPECT_NEAR(k, c.contrast, 1e-6) << c.kind;
        EXPECT_NEAR(h, c.hue, 1e-6) << c.kind;
        EXPECT_NEAR(s, c.saturation, 1e-6) << c.kind;

        // Out of range or not a number: refused, nothing changes.
        for (ColorControls bad : {ColorControls{2.5f, 0, 0, 1}, ColorControls{1, -101, 0, 1},
                                  ColorControls{1, 0, 181, 1}, ColorControls{1, 0, 0, -0.5f},
                                  ColorControls{std::nanf(""), 0, 0, 1}}) {
            EXPECT_EQ(rig.renderer().SetColorControls(0, &bad), 0) << c.kind;
        }
        // Contrast is read again after the five refusals. Two of the bad records carry a contrast
        // of their own, 2.5 and NaN, and the others carry 1, so a partly applied record would show
        // in most cases.
        g_object_get(stage, "contrast", &k, nullptr);
        EXPECT_NEAR(k, c.contrast, 1e-6);
        EXPECT_EQ(rig.renderer().SetColorControls(0, nullptr), 0);
    }
}

TEST_F(WindowlessRendererTest, SaturationZeroTurnsThePictureGrey) {
    for (int32_t kind : {4, 5}) {
        test::X11TestWindow window(conn_, 64, 48);
        Rig rig(kind, window.id(), 1, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id()));
        // Waits for the coloured picture first, so that the grey seen later is an effect of the
        // control and not an early state of the window.
        ASSERT_TRUE(WindowShows(conn_, window.id(), {{0.5, 0.5, kRed}}));
        const ColorControls grey{1.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_EQ(rig.renderer().SetColorControls(0, &grey), 1);
        std::optional<test::X11Image> image;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                image = test::ReadWindow(conn_, window.id());
                if (!image) return false;
                const uint32_t p = image->At(32, 24);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Equal channels alone would also accept black, as in an empty window; the lower
                // bound on red excludes that. The grey expected from kRed is its luma, about 124
                // with the BT.601 weights, well above 60.
                return std::abs(r - g) <= 4 && std::abs(g - b) <= 4 && r > 60;
            },
            5000))
            << kind << " " << (image ? test::Describe(image->At(32, 24)) : "unread");
    }
}

// Selector and values are ones that kinds 4 and 5 accept, so the refusals here come from the kind
// and not from the arguments.
TEST_F(WindowlessRendererTest, WindowlessSevenHasNoColourControls) {
    test::X11TestWindow window(conn_, 64, 48);
    Rig rig(STREVO_RENDERER_VMR7_WINDOWLESS, window.id(), 1, {{kRed, 64, 48}});
    ASSERT_TRUE(rig.Play(window.id()));
    ColorControlRange range{};
    range.property = 2;
    EXPECT_EQ(rig.renderer().GetColorRange(0, &range), 0);
    const ColorControls values{1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(rig.renderer().SetColorControls(0, &values), 0);
}

// ---- Full screen ----

uint32_t ScreenPixel(xcb_connection_t *conn, int x, int y) {
    // Reads from the root window, because an X11 image of a window includes the visible windows
    // inside it. This way the pixel is found whichever window the renderer uses for full screen.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), 1, 1, ~0u), nullptr);
    uint32_t word = 0;
    // A failed request gives a null reply and leaves the pixel black; the length check keeps the
    // copy of four bytes within the reply. The mask on return removes the padding byte, whose
    // content is not defined.
    if (r && xcb_get_image_data_length(r) >= 4) std::memcpy(&word, xcb_get_image_data(r), 4);
    free(r);
    return word & 0x00FFFFFFu;
}

TEST_F(WindowlessRendererTest, EnhancedRendererGoesFullScreenAndBack) {
    test::X11TestWindow window(conn_, 128, 96);
    Rig rig(STREVO_RENDERER_EVR, window.id(), 1, {{kBlue, 64, 48}});
    ASSERT_TRUE(rig.Play(window.id()));
    CVideoRenderer &r = rig.renderer();
    ASSERT_EQ(r.CanFullscreen(), 1);
    // The centre of the screen is the probe: it turns blue only when the picture spreads beyond
    // the small test window, as long as that window does not itself cover the centre.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const int cx = screen->width_in_pixels / 2, cy = screen->height_in_pixels / 2;

    // SetFullscreen answers 0 for success, while CanFullscreen answers 1 for yes.
    ASSERT_EQ(r.SetFullscreen(1), 0);
    EXPECT_TRUE(rig.output()->Fullscreen());
    EXPECT_TRUE(test::WaitFor([&] { return test::NearMixerPath(ScreenPixel(conn_, cx, cy), kBlue); }, 5000))
        << test::Describe(ScreenPixel(conn_, cx, cy));

    ASSERT_EQ(r.SetFullscreen(0), 0);
    EXPECT_FALSE(rig.output()->Fullscreen());
    EXPECT_TRUE(WindowShows(conn_, window.id(), {{0.5, 0.5, kBlue}}));
    // The window showing blue again is not enough: the full-screen picture must also have left the
    // screen.
    EXPECT_TRUE(test::WaitFor([&] { return !test::NearMixerPath(ScreenPixel(conn_, cx, cy), kBlue); }, 5000));
}

// The refusal is the answer 1, and the picture in the window must continue undisturbed after it.
TEST_F(WindowlessRendererTest, WindowlessKindsCannotGoFullScreen) {
    for (int32_t kind : {3, 4}) {
        test::X11TestWindow window(conn_, 64, 48);
        Rig rig(kind, window.id(), 1, {{kRed, 64, 48}});
        ASSERT_TRUE(rig.Play(window.id()));
        EXPECT_EQ(rig.renderer().CanFullscreen(), 0);
        EXPECT_EQ(rig.renderer().SetFullscreen(1), 1);
        EXPECT_TRUE(WindowShows(conn_, window.id(), {{0.5, 0.5, kRed}}));
    }
}

// ---- Failure paths ----

// What each kind answers once it holds nothing.
struct InertCase {
    // Only the answers that differ between kinds, or that are not plain zeros, are listed here;
    // ExpectInert holds the rest as common to all three.
    int32_t kind;
    int32_t repaint, displayModeChanged, setAlpha, setFullscreen;
};
constexpr InertCase kInert[] = {{3, 1, 1, 1, 1}, {4, 1, 1, 1, 1}, {5, 0, 0, 1, 1}};

// The two fields every operation looks at: the renderer's element and its windowless (or
// display) control.
std::pair<GstElement *, MixerOutput *> HeldFields(CVideoRenderer &r) {
    // The two accessors are not reached through CVideoRenderer, hence the casts. An unknown class
    // must be reported as a failure here, because the pair of nulls returned for it would satisfy
    // the checks in ExpectInert.
    if (auto *m = dynamic_cast<CWindowlessMixerRenderer *>(&r)) return {m->Element(), m->Output()};
    if (auto *e = dynamic_cast<CEVR *>(&r)) return {e->Element(), e->Output()};
    ADD_FAILURE() << "not a windowless renderer";
    return {nullptr, nullptr};
}

// Calls the renderer's operations in the state after a refused Attach or a dropped element. Each
// must return its fixed answer without an element to work on, and the public size and rate must
// read zero.
void ExpectInert(CVideoRenderer &r, const InertCase &c) {
    const auto [element, control] = HeldFields(r);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(r.IsReady(), 0);
    EXPECT_GE(r.SetVideoWindow(0, nullptr), 0);
    EXPECT_EQ(r.Repaint(0, nullptr), c.repaint);
    EXPECT_EQ(r.DisplayModeChanged(), c.displayModeChanged);
    EXPECT_EQ(r.SetAlpha(0, 0.5f), c.setAlpha);
    EXPECT_EQ(r.GetAlpha(0), 1.0f);
    EXPECT_EQ(r.SetFullscreen(1), c.setFullscreen);
    OverlayBitmapParams p{};
    p.show = 1;
    EXPECT_EQ(r.SetOverlayBitmap(&p), 0);
    EXPECT_EQ(r.SetStreamRect(0, PixelRect{0, 0, 1, 1}), 0);
    EXPECT_EQ(r.GetCurrentImage(), nullptr);
    ColorControlRange range{};
    range.property = 1;
    EXPECT_EQ(r.GetColorRange(0, &range), 0);
    const ColorControls values{1, 0, 0, 1};
    EXPECT_EQ(r.SetColorControls(0, &values), 0);
    EXPECT_EQ(r.nativeWidth, 0);
    EXPECT_EQ(r.nativeHeight, 0);
    EXPECT_EQ(r.frameRate, 0.0);
}

TEST_F(WindowlessRendererTest, RefusedAttachLeavesTheElementInTheGraphAndNothingHeld) {
    test::X11TestWindow gone(conn_, 64, 48);
    // The id is saved before the window is destroyed, which gives a well-formed id that no longer
    // names a window.
    const xcb_window_t goneId = gone.id();
    gone.Destroy();
    for (const InertCase &c : kInert) {
        const char *name = RendererKindInfo(c.kind).name;
        // No graph: nothing to add to.
        std::unique_ptr<CVideoRenderer> r(RendererKindInfo(c.kind).create(1));
        EXPECT_NE(r->Attach(nullptr, 0, nullptr, name), 0);
        ExpectInert(*r, c);

        // A window that does not exist (and one that names nothing): the element entered the
        // graph and stays there, neither waiting for video nor counted as the renderer.
        for (StrevoWindow bad : {StrevoWindow{goneId}, StrevoWindow{0}}) {
            GstElement *pipeline = gst_pipeline_new(nullptr);
            gst_object_ref_sink(pipeline);
            r.reset(RendererKindInfo(c.kind).create(1));
            EXPECT_NE(r->Attach(GST_BIN(pipeline), bad, nullptr, name), 0) << c.kind;
            ExpectInert(*r, c);
            // The renderer goes before the pipeline is searched, so an element found there is held
            // by the graph alone and outlived the object that added it.
            r.reset();
            GstElement *left = gst_bin_get_by_name(GST_BIN(pipeline), name);
            EXPECT_NE(left, nullptr) << c.kind;
            if (left) {
                GstState state = GST_STATE_VOID_PENDING;
                // A timeout of 0 returns the present state without waiting.
                gst_element_get_state(left, &state, nullptr, 0);
                EXPECT_EQ(state, GST_STATE_NULL);
                gst_object_unref(left);
            }
            // Must find nothing: a refused element still marked as waiting would be handed the
            // next video stream. A result would carry a reference, which is given back so that a
            // failing run does not leak it.
            GstElement *waiting = TakeWaitingRenderer(GST_BIN(pipeline));
            EXPECT_EQ(waiting, nullptr);
            if (waiting) gst_object_unref(waiting);
            gst_object_unref(pipeline);
        }
    }
}

TEST_F(WindowlessRendererTest, UnconnectedAfterTheBuildIsDropped) {
    for (const InertCase &c : kInert) {
        test::X11TestWindow window(conn_, 64, 48);
        GstElement *pipeline = gst_pipeline_new(nullptr);
        gst_object_ref_sink(pipeline);
        std::unique_ptr<CVideoRenderer> r(RendererKindInfo(c.kind).create(1));
        const char *name = RendererKindInfo(c.kind).name;
        ASSERT_EQ(r->Attach(GST_BIN(pipeline), window.id(), nullptr, name), 0);
        // Attach without a pad succeeds and the renderer counts as ready; whether a stream ever
        // arrived is settled only by OnGraphBuilt.
        EXPECT_EQ(r->IsReady(), 1);
        // Having no video is not an error: the call answers 0, yet it lets go of the element and
        // takes it out of the pipeline.
        EXPECT_EQ(r->OnGraphBuilt(GST_BIN(pipeline)), 0);
        ExpectInert(*r, c);
        EXPECT_EQ(gst_bin_get_by_name(GST_BIN(pipeline), name), nullptr);
        r.reset();
        gst_object_unref(pipeline);
    }
}

// An audio-only file: the renderer is destroyed by the file graph builder, its element left the
// pipeline and the info record shows zeros.
TEST_F(WindowlessRendererTest, AudioOnlyFileLeavesNoRenderer) {
    test::X11TestWindow window(conn_, 64, 48);
    const std::string path = test::MakeClip(test::AudioOnlyClip());
    for (int32_t kind : {3, 4, 5}) {
        test::ChannelScope scope;
        const int32_t h = scope.Open(path, kind, window.id());
        ASSERT_NE(h, 0);
        ChannelRef channel = FindChannel(h);
        EXPECT_EQ(channel->renderer, nullptr);
        // The configured kind stays as it was even though this channel ended up without a
        // renderer.
        EXPECT_EQ(Library().rendererKind.load(), kind);
        EXPECT_EQ(gst_bin_get_by_name(channel->graph->Bin(), RendererKindInfo(kind).name), nullptr);
        StrevoChannelInfo info;
        // Filling the record with a non-zero pattern first makes sure that the zeros checked below
        // were written by the call.
        std::memset(&info, 0x5A, sizeof info);
        Strevo_ChannelGetInfo(h, &info);
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.height, 0);
        EXPECT_EQ(info.frameRate, 0.0f);
        // The renderer kind is a library-wide setting that outlasts the channel, so it is set to 1
        // before the next round or test.
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, 1);
    }
}

}  // namespace
}  // namespace strevo
