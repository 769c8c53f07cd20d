// Kind 7's picture read back from real X11 windows smaller and larger than the composed picture,
// at every mode (and one outside the table) and every display output: a window smaller than the
// picture shows it composed at the window's size, which must match the picture composed at full
// size and scaled by FFmpeg's area scaler; a larger one shows the server's bilinear stretch, which
// must match FFmpeg's bilinear scaler; both within a few levels on average. A display output is
// composed at the window's size whatever it is: the window shows exactly that picture, with
// nothing scaled after the views were interleaved.
#include <gst/gst.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_window_test.h"
#include "pipeline/stereo_compositor.h"
#include "renderers/own_video.h"
#include "strevo.h"
#include "swscale_reference.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// A 384 x 216 I420 frame of two different zone plates, left and right, with colour gradients.
constexpr int kW = 384, kH = 216;

std::vector<uint8_t> MakeI420() {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2);
    uint8_t *y = f.data(), *u = y + kW * kH, *v = u + kW * kH / 4;
    const auto clamp = [](double d) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, d)))); };
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i) {
            const bool right = i >= kW / 2;
            const double cx = right ? 0.75 * kW : 0.25 * kW, cy = 0.5 * kH;
            y[j * kW + i] = clamp(128 + 90 * std::cos((right ? 0.003 : 0.0022) * ((i - cx) * (i - cx) + (j - cy) * (j - cy))));
        }
    for (int j = 0; j < kH / 2; ++j)
        for (int i = 0; i < kW / 2; ++i) {
            u[j * kW / 2 + i] = clamp((i >= kW / 4 ? 60 : 190) + 40 * std::sin(i * 0.05));
            v[j * kW / 2 + i] = clamp((j >= kH / 4 ? 80 : 170) + 40 * std::cos(j * 0.07));
        }
    return f;
}

// Mean absolute difference of the colour channels between a window (0x00RRGGBB) and a picture.
double MeanDifference(const test::X11Image &img, const std::vector<uint8_t> &picture) {
    double sum = 0;
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const uint32_t p = img.pixels[i];
        sum += std::abs(static_cast<int>(p & 0xFF) - picture[4 * i]) +
               std::abs(static_cast<int>((p >> 8) & 0xFF) - picture[4 * i + 1]) +
               std::abs(static_cast<int>((p >> 16) & 0xFF) - picture[4 * i + 2]);
    }
    return sum / (3.0 * static_cast<double>(img.pixels.size()));
}

struct WindowSize {
    const char *name;
    uint16_t width, height;
};
constexpr WindowSize kSmaller{"smaller", 120, 90}, kLarger{"larger", 800, 600};

class ShownSizeWindow : public test::CoreWindowTest<> {
protected:
    void SetUp() override {
        test::CoreWindowTest<>::SetUp();
        frame_ = MakeI420();
        element_ = gst_element_factory_make("strevoownsink", nullptr);
        ASSERT_NE(element_, nullptr);
        gst_object_ref_sink(element_);
        caps_ = gst_caps_from_string("video/x-raw,format=I420,width=384,height=216,framerate=25/1");
        buffer_ = gst_buffer_new_memdup(frame_.data(), frame_.size());
        // The frame converted at full size, the reference pictures start from.
        CColorSpaceConverter converter(kW, kH, Subtype::I420);
        converted_.assign(converter.Convert(frame_.data()), converter.Output() + 4 * kW * kH);
    }
    void TearDown() override {
        if (buffer_) gst_buffer_unref(buffer_);
        if (caps_) gst_caps_unref(caps_);
        if (element_) gst_object_unref(element_);
        test::CoreWindowTest<>::TearDown();
    }
    // A fresh frame path drawing into window, in this mode, view and display output, given one frame.
    COwnVideoRenderer *Show(xcb_window_t window, int mode, int view, int output) {
        COwnVideoRenderer *r = OwnRendererOf(element_);
        r->SetCreationWindow(window);
        if (r->SetMediaType(caps_) != S_OK_) return nullptr;
        r->MoveToWindow(window);
        r->SetDisplayOutput(output);
        r->Rebuild(mode, view);
        r->DoRenderSample(buffer_);
        return r;
    }

    std::vector<uint8_t> frame_, converted_;
    GstElement *element_ = nullptr;
    GstCaps *caps_ = nullptr;
    GstBuffer *buffer_ = nullptr;
};

TEST_F(ShownSizeWindow, ModesMatchTheirPictureScaledToTheWindow) {
    for (const WindowSize &size : {kSmaller, kLarger}) {
        test::X11TestWindow window(conn_, size.width, size.height);
        ASSERT_TRUE(window.exposed());
        for (int mode : {0, 1, 2, 3, 4, 5, 9})
            for (int view = 0; view <= 5; ++view) {
                SCOPED_TRACE(std::string(size.name) + " window, mode " + std::to_string(mode) + " view " +
                             std::to_string(view));
                COwnVideoRenderer *r = Show(window.id(), mode, view, STREVO_DISPLAY_NONE);
                ASSERT_NE(r, nullptr);
                const COwnVideoRenderer::Format f = r->CurrentFormat();
                ASSERT_TRUE(f.hasSurfaces);
                // The reference: the picture at full size, scaled as the window shows it.
                OwnRendererSettings s;
                s.mode = mode, s.view = view;
                StereoOutputSize(mode, view, kW, kH, &s.width, &s.height);
                EXPECT_EQ(f.width, s.width);  // the record still tells the mode's picture size
                std::vector<uint8_t> copy = converted_;
                CStereoCompositor compositor;
                const uint8_t *picture = compositor.ComposeFrame(s, copy.data(), kW, kH);
                ASSERT_NE(picture, nullptr);
                const bool smaller = size.width < s.width && size.height < s.height;
                const bool larger = size.width > s.width && size.height > s.height;
                ASSERT_TRUE(smaller || larger);
                const std::vector<uint8_t> expected = test::FfmpegScaled(picture, s.width, s.height, size.width, size.height,
                                                                   smaller ? SWS_AREA : SWS_BILINEAR);
                const std::optional<test::X11Image> img = test::ReadWindow(conn_, window.id());
                ASSERT_TRUE(img.has_value());
                ASSERT_EQ(img->width, size.width);
                EXPECT_LE(MeanDifference(*img, expected), 5.0);
            }
    }
}

TEST_F(ShownSizeWindow, DisplayOutputsAreComposedAtTheWindowsSize) {
    for (const WindowSize &size : {kSmaller, kLarger}) {
        test::X11TestWindow window(conn_, size.width, size.height);
        ASSERT_TRUE(window.exposed());
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, window.id(), xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root, 0, 0),
            nullptr);
        ASSERT_NE(at, nullptr);
        const int rootX = at->dst_x, rootY = at->dst_y;
        std::free(at);
        for (int output = STREVO_DISPLAY_ROWS; output < static_cast<int>(DisplayOutput::Count); ++output) {
            SCOPED_TRACE(std::string(size.name) + " window, output " + std::to_string(output));
            COwnVideoRenderer *r = Show(window.id(), STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_BLUE_YELLOW, output);
            ASSERT_NE(r, nullptr);
            const COwnVideoRenderer::Format f = r->CurrentFormat();
            ASSERT_EQ(f.width, size.width);
            ASSERT_EQ(f.height, size.height);
            OwnRendererSettings s;
            s.mode = STREVO_MODE_LEFT_RIGHT, s.displayOutput = output;
            s.width = size.width, s.height = size.height, s.screenX = rootX, s.screenY = rootY;
            CStereoCompositor compositor;
            const uint8_t *picture = compositor.ComposeDisplay(s, converted_.data(), kW, kH);
            ASSERT_NE(picture, nullptr);
            const std::optional<test::X11Image> img = test::ReadWindow(conn_, window.id());
            ASSERT_TRUE(img.has_value());
            // Pixel for pixel the picture composed at the window's size: not scaled after.
            size_t differing = 0;
            for (size_t i = 0; i < img->pixels.size(); ++i) {
                const uint32_t want = uint32_t{picture[4 * i]} | uint32_t{picture[4 * i + 1]} << 8 |
                                      uint32_t{picture[4 * i + 2]} << 16;
                differing += (img->pixels[i] & 0xFFFFFF) != want;
            }
            EXPECT_EQ(differing, 0u);
            // And each view in it is its view scaled by FFmpeg, within a few levels: the left view
            // of an interleaved output on the window's rows or columns of the left eye.
            const DisplayOutputRow &o = kDisplayOutputs[output];
            PixelRect places[2];
            DisplayViewRects(o, size.width, size.height, places);
            for (int v = 0; v < 2; ++v) {
                std::vector<uint8_t> view(static_cast<size_t>(4) * (kW / 2) * kH);
                for (int y = 0; y < kH; ++y)
                    std::copy_n(&converted_[(static_cast<size_t>(y) * kW + v * (kW / 2)) * 4], 4 * (kW / 2),
                                &view[static_cast<size_t>(y) * (kW / 2) * 4]);
                const PixelRect &p = places[v];
                // Views shrunk to less than half a side are averaged by area, others sampled bilinearly.
                const bool shrunk = 2 * p.Width() < kW / 2 || 2 * p.Height() < kH;
                const std::vector<uint8_t> expected =
                    test::FfmpegScaled(view.data(), kW / 2, kH, p.Width(), p.Height(), shrunk ? SWS_AREA : SWS_BILINEAR);
                double sum = 0;
                size_t count = 0;
                for (int y = 0; y < p.Height(); ++y)
                    for (int x = 0; x < p.Width(); ++x) {
                        const int wx = p.left + x, wy = p.top + y;
                        if (o.shown == ShownViews::One &&
                            ((o.parityX * (rootX + wx) + o.parityY * (rootY + wy)) & 1) != v)
                            continue;
                        const uint32_t got = img->At(wx, wy);
                        const uint8_t *e = &expected[(static_cast<size_t>(y) * p.Width() + x) * 4];
                        sum += std::abs(static_cast<int>(got & 0xFF) - e[0]) +
                               std::abs(static_cast<int>((got >> 8) & 0xFF) - e[1]) +
                               std::abs(static_cast<int>((got >> 16) & 0xFF) - e[2]);
                        count += 3;
                    }
                ASSERT_GT(count, 0u);
                EXPECT_LE(sum / static_cast<double>(count), 8.0) << "view " << v;
            }
        }
    }
}

}  // namespace
}  // namespace strevo
