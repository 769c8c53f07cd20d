// libFuzzer target for the frame pipeline: random subtypes, sizes (0..4097), strides, unaligned
// planes, modes, views, grayscale, anaglyph colours (channel copy or Dubois) and swapped views go
// through conversion, composition and the surface copy at every instruction-set level this CPU
// runs, in two steps and in one pass, and each vector level must give the reference's bytes. The
// letterbox of kept proportions must stay inside its window, and the layout finding's thumbnail
// must read only inside the frame. Display outputs (attribute 14) of any value, picture size and
// screen position compose into a buffer of exactly the picture's size, the same in two steps and in
// one pass; an output that does not apply changes nothing, and an unscaled interleave takes every
// pixel from the view its screen parity names. The display's crosstalk (ghost-busting) takes any
// float; every vector level gives the reference's ghost-busted picture. Pictures composed at any size smaller than their
// own (a window that shows them smaller) stay inside their target. Views moved against each other
// move only inside themselves; subtitles given a depth measure only inside the views and draw only
// inside theirs.
// A sphere remap of any projection, yaw, pitch and field of view (any float: NaN, infinities, huge)
// from a 32-bit frame of any size, in any mode, to views of any size, reads only inside the frame
// and writes only inside its own buffer, and every vector level gives the reference's bytes.
// Every plane ends exactly where its allocation ends, so AddressSanitizer sees any read past it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/color_converter.h"
#include "pipeline/disparity.h"
#include "pipeline/kernels.h"
#include "pipeline/layout_detect.h"
#include "pipeline/letterbox.h"
#include "pipeline/overlay_blend.h"
#include "pipeline/sphere_remap.h"
#include "pipeline/surface_copy.h"
#include "pipeline/stereo_compositor.h"

namespace {

using namespace strevo;

// Reads the fuzzer's bytes as a stream of small numbers; past the end it gives zeros.
struct Input {
    const uint8_t *data;
    size_t size, pos = 0;
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | (pos < size ? data[pos++] : 0u);
        return v;
    }
};

// A plane whose last byte is the last byte of its own allocation.
struct Plane {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t *data = nullptr;
    Plane(size_t bytes, size_t misalign, const Input &in, size_t &cursor) {
        storage.reset(new uint8_t[bytes + misalign]);
        data = storage.get() + misalign;
        for (size_t i = 0; i < bytes; ++i) data[i] = in.size ? in.data[(cursor++) % in.size] ^ static_cast<uint8_t>(i) : 0;
    }
};

[[noreturn]] void Mismatch() { __builtin_trap(); }

struct MemorySurface {
    StrevoSurface base;
    std::vector<uint8_t> memory;
    StrevoSurfaceDesc desc;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const auto subtype = static_cast<Subtype>(in.Take(1) % 10);
    int32_t w = static_cast<int32_t>(in.Take(2) % 4098);
    int32_t h = static_cast<int32_t>(in.Take(2) % 4098);
    // Keep each run quick: a frame of more than 65,536 pixels loses rows (widths keep their full range).
    if (w > 0 && static_cast<int64_t>(w) * h > (1 << 16)) h = std::max(1, (1 << 16) / w);
    const int mode = static_cast<int>(in.Take(1) % 10) - 2;
    const int view = static_cast<int>(in.Take(1) % 10) - 2;
    const int gray = static_cast<int>(in.Take(1) % 3);
    const int topDown = static_cast<int>(in.Take(1) % 2);
    const int32_t pitchExtra = static_cast<int32_t>(in.Take(1)) - 16;
    int32_t pads[3], misalign[3];
    for (int i = 0; i < 3; ++i) {
        pads[i] = static_cast<int32_t>(in.Take(1) % 70);
        misalign[i] = static_cast<int32_t>(in.Take(1) % 64);
    }

    std::vector<SimdLevel> levels;
    for (int l = 1; l < static_cast<int>(SimdLevel::Count); ++l)
        if (KernelsFor(static_cast<SimdLevel>(l)) != nullptr) levels.push_back(static_cast<SimdLevel>(l));

    // Conversion: the reference, then every vector level, on the same strided planes.
    SourceFrame packed, frame;
    std::vector<Plane> planes;
    size_t cursor = in.pos;
    if (CColorSpaceConverter::PackedLayout(subtype, w, h, nullptr, &packed) > 0) {
        const bool is420 = subtype == Subtype::YV12 || subtype == Subtype::I420 || subtype == Subtype::IYUV ||
                           subtype == Subtype::NV12;
        planes.reserve(3);
        for (int i = 0; i < 3 && packed.stride[i] > 0; ++i) {
            const size_t rows = i > 0 && is420 ? (static_cast<size_t>(h) + 1) / 2 : static_cast<size_t>(h);
            frame.stride[i] = packed.stride[i] + pads[i];
            planes.emplace_back(static_cast<size_t>(frame.stride[i]) * (rows - 1) + packed.stride[i],
                                static_cast<size_t>(misalign[i]), in, cursor);
            frame.plane[i] = planes.back().data;
        }
    }
    SetActiveSimdLevel(SimdLevel::Scalar);
    CColorSpaceConverter reference(w, h, subtype);
    const uint8_t *expected = reference.Convert(frame);
    const size_t frameBytes = reference.IsValid() ? 4 * static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
    for (SimdLevel level : levels) {
        SetActiveSimdLevel(level);
        CColorSpaceConverter conv(w, h, subtype);
        const uint8_t *got = conv.Convert(frame);
        if ((got == nullptr) != (expected == nullptr)) Mismatch();
        if (got != nullptr && std::memcmp(got, expected, frameBytes) != 0) Mismatch();
    }

    // Composition of the converted frame (or of the raw bytes for unconverted subtypes).
    std::vector<uint8_t> source(frameBytes);
    if (frameBytes > 0) {
        std::memcpy(source.data(), reference.Output(), frameBytes);
        if (expected != nullptr && planes.empty())
            for (size_t i = 0; i < frameBytes; ++i) source[i] = size ? data[i % size] : 0;
    }
    OwnRendererSettings settings;
    settings.mode = mode;
    settings.view = view;
    settings.grayscale = gray;
    StereoOutputSize(mode, view, w, h, &settings.width, &settings.height);
    if (in.Take(1) == 1) settings.width += 1;  // a record that does not fit the frame
    settings.colours = static_cast<int32_t>(in.Take(1) % 3);    // 1 Dubois; others copy channels
    settings.swapViews = static_cast<int32_t>(in.Take(1) % 3);  // 1 swaps; others do not
    std::unique_ptr<uint8_t[]> refFrame(new uint8_t[frameBytes + 1]);
    if (frameBytes) std::memcpy(refFrame.get(), source.data(), frameBytes);
    SetActiveSimdLevel(SimdLevel::Scalar);
    CStereoCompositor refCompositor;
    const uint8_t *refPicture = refCompositor.ComposeFrame(settings, frameBytes ? refFrame.get() : nullptr, w, h);
    const size_t pictureBytes =
        refPicture ? 4 * static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) : 0;
    for (SimdLevel level : levels) {
        SetActiveSimdLevel(level);
        std::unique_ptr<uint8_t[]> f(new uint8_t[frameBytes + 1]);
        if (frameBytes) std::memcpy(f.get(), source.data(), frameBytes);
        CStereoCompositor compositor;
        const uint8_t *picture = compositor.ComposeFrame(settings, frameBytes ? f.get() : nullptr, w, h);
        if ((picture == nullptr) != (refPicture == nullptr)) Mismatch();
        if (picture != nullptr && std::memcmp(picture, refPicture, pictureBytes) != 0) Mismatch();
    }

    // The one-pass conversion and composition against the two steps, at every level.
    {
        SetActiveSimdLevel(SimdLevel::Scalar);
        CColorSpaceConverter twoStepConverter(w, h, subtype);
        CStereoCompositor twoStepCompositor;
        uint8_t *converted = twoStepConverter.Convert(frame);
        const uint8_t *twoStep = converted ? twoStepCompositor.ComposeFrame(settings, converted, w, h) : nullptr;
        const size_t bytes = twoStep ? 4 * static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) : 0;
        std::vector<SimdLevel> all{SimdLevel::Scalar};
        all.insert(all.end(), levels.begin(), levels.end());
        for (SimdLevel level : all) {
            SetActiveSimdLevel(level);
            CColorSpaceConverter conv(w, h, subtype);
            CStereoCompositor compositor;
            const uint8_t *onePass = compositor.ConvertAndCompose(conv, frame, settings);
            if ((onePass == nullptr) != (twoStep == nullptr)) Mismatch();
            if (onePass != nullptr && std::memcmp(onePass, twoStep, bytes) != 0) Mismatch();
        }
    }
    // Views moved against each other (parallax, vertical shift): in place, only inside the views,
    // and not at all where the picture does not show both; the moved frame composes as any other.
    if (frameBytes > 0) {
        OwnRendererSettings moved;
        moved.mode = mode;
        moved.view = view;
        moved.swapViews = settings.swapViews;
        moved.displayOutput = static_cast<int32_t>(in.Take(1) % 8) - 1;
        moved.parallax = static_cast<int32_t>(static_cast<uint32_t>(in.Take(4)));
        moved.verticalShift = static_cast<int32_t>(static_cast<uint32_t>(in.Take(4)));
        if (in.Take(1) % 2 == 0) moved.parallax %= 64, moved.verticalShift %= 64;
        std::vector<uint8_t> copy(source.begin(), source.begin() + static_cast<ptrdiff_t>(frameBytes));
        CStereoCompositor compositor;
        const bool shifts = compositor.ShiftsViews(moved, w, h);
        compositor.ShiftViews(moved, copy.data(), w, h);
        PixelRect views[2];
        if (!shifts && std::memcmp(copy.data(), source.data(), frameBytes) != 0) Mismatch();
        if (shifts && ViewRects(mode, w, h, &views[0], &views[1])) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    bool inside = false;
                    for (const PixelRect &r : views)
                        inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                    const size_t at = 4 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
                    if (!inside && std::memcmp(copy.data() + at, source.data() + at, 4) != 0) Mismatch();
                }
        }
        StereoOutputSize(mode, view, w, h, &moved.width, &moved.height);
        if (ActiveDisplayOutput(mode, moved.displayOutput) != nullptr) moved.width = moved.height = 64;
        // Moved as the rows are converted, and as they are read into an anaglyph: the same bytes
        // as the frame converted and then moved.
        if (expected != nullptr && !planes.empty()) {
            std::vector<uint8_t> shifted(reference.Output(), reference.Output() + frameBytes);
            compositor.ShiftViews(moved, shifted.data(), w, h);
            CColorSpaceConverter conv(w, h, subtype);
            CStereoCompositor movingCompositor;
            std::vector<uint8_t> whole(frameBytes);
            const uint8_t *got = movingCompositor.ConvertMoved(conv, frame, moved, whole.data());
            if (got == nullptr || std::memcmp(got, shifted.data(), frameBytes) != 0) Mismatch();
            if (movingCompositor.MovesWhileReading(moved, subtype, w, h)) {
                const uint8_t *picture = movingCompositor.ComposeMoved(conv, frame, moved);
                const uint8_t *want = compositor.ComposeFrame(moved, shifted.data(), w, h);
                const size_t bytes = 4 * static_cast<size_t>(moved.width) * static_cast<size_t>(moved.height);
                if ((picture == nullptr) != (want == nullptr)) Mismatch();
                if (picture != nullptr && want != nullptr && std::memcmp(picture, want, bytes) != 0) Mismatch();
            }
        }
        (void)compositor.ComposeFrame(moved, copy.data(), w, h);
    }
    // Subtitles given a depth (attribute 18): the part of the view under the text may be anything
    // (empty, reversed, outside the view); measuring it reads only the views, and the text is never
    // put behind the screen. Text moved by any shift into a view draws only inside that view.
    if (frameBytes > 0) {
        PixelRect views[2];
        if (ViewRects(mode, w, h, &views[0], &views[1])) {
            ViewPlane planes[2];
            for (int i = 0; i < 2; ++i) {
                planes[i].base = source.data() + 4 * (static_cast<size_t>(views[i].top) * static_cast<size_t>(w) +
                                                      static_cast<size_t>(views[i].left)) + 1;
                planes[i].pixelStride = 4;
                planes[i].rowStride = 4 * w;
                planes[i].width = views[i].Width();
                planes[i].height = views[i].Height();
            }
            const auto number = [&] { return static_cast<int32_t>(in.Take(4)); };
            const PixelRect area{number(), number(), number(), number()};
            const int32_t parallax = number() % 512;
            SubtitleDepth depth;
            for (uint64_t cue : {uint64_t{1}, uint64_t{1}, uint64_t{2}})
                if (depth.Disparity(planes[0], planes[1], area, cue, parallax) > 0) Mismatch();
            if (depth.Measures() != 2) Mismatch();
        }
        // A text picture of up to 16 x 16 from the input, laid out anywhere over the frame.
        OverlayImage image;
        image.width = 1 + static_cast<int32_t>(in.Take(1) % 16);
        image.height = 1 + static_cast<int32_t>(in.Take(1) % 16);
        std::vector<uint8_t> text(4 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(in.Take(1));
        for (size_t i = 0; i < text.size(); i += 4)  // premultiplied: no channel above alpha
            for (int c = 0; c < 3; ++c) text[i + c] = std::min(text[i + c], text[i + 3]);
        image.pixels = text.data();
        image.stride = 4 * image.width;
        image.x = static_cast<int32_t>(in.Take(2) % 8192) - 4096;
        image.y = static_cast<int32_t>(in.Take(2) % 8192) - 4096;
        image.renderWidth = static_cast<int32_t>(in.Take(2) % 600);
        image.renderHeight = static_cast<int32_t>(in.Take(2) % 600);
        image.id = in.Take(1);
        OverlayRegion region;
        region.rect = PixelRect::At(static_cast<int32_t>(in.Take(2) % 600) - 100,
                                    static_cast<int32_t>(in.Take(2) % 600) - 100, static_cast<int32_t>(in.Take(2) % 600),
                                    static_cast<int32_t>(in.Take(2) % 600));
        region.aspect = static_cast<double>(in.Take(1)) / 16.0;
        region.shift = static_cast<int32_t>(in.Take(4));
        std::vector<uint8_t> drawn(source.begin(), source.begin() + static_cast<ptrdiff_t>(frameBytes));
        COverlayBlender blender;
        blender.Draw(drawn.data(), ptrdiff_t{4} * w, w, h, &image, 1, w, h, &region, 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inside = x >= region.rect.left && x < region.rect.right && y >= region.rect.top &&
                                    y < region.rect.bottom;
                const size_t at = 4 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
                if (!inside && std::memcmp(drawn.data() + at, source.data() + at, 4) != 0) Mismatch();
            }
    }
    // Display outputs.
    {
        OwnRendererSettings display;
        display.mode = mode;
        display.view = view;
        display.grayscale = gray;
        display.swapViews = settings.swapViews;
        display.displayOutput = static_cast<int32_t>(in.Take(1) % 11) - 2;
        display.width = static_cast<int32_t>(in.Take(2) % 600) - 2;
        display.height = static_cast<int32_t>(in.Take(2) % 600) - 2;
        display.screenX = static_cast<int32_t>(in.Take(4));
        display.screenY = static_cast<int32_t>(in.Take(4));
        // The display's crosstalk: any float at all (NaN, infinities, huge, negative, tiny), a
        // percentage in and around 0..30, or off.
        switch (in.Take(1) % 4) {
            case 0: {
                const uint32_t bits = in.Take(4);
                std::memcpy(&display.crosstalk, &bits, sizeof bits);
                break;
            }
            case 1: display.crosstalk = static_cast<float>(in.Take(1) % 80) / 2.0f - 5.0f; break;
            case 2: display.crosstalk = std::nanf(""); break;
            default: break;
        }
        const bool ghostBusted = display.crosstalk > 0.0f;
        const DisplayOutputRow *output = ActiveDisplayOutput(mode, display.displayOutput);
        PixelRect first{}, second{};
        const bool views = ViewRects(mode, w, h, &first, &second);
        if (output != nullptr && in.Take(1) % 2 == 1 && views) {
            display.width = first.Width();  // unscaled views
            display.height = first.Height();
        }
        if (output == nullptr) {
            // Mode and view decide, as if no output were set.
            StereoOutputSize(mode, view, w, h, &display.width, &display.height);
        }
        SetActiveSimdLevel(SimdLevel::Scalar);
        std::vector<uint8_t> copy(source);
        CStereoCompositor compositor;
        const uint8_t *picture = compositor.ComposeFrame(display, frameBytes ? copy.data() : nullptr, w, h);
        if (output == nullptr) {
            OwnRendererSettings plain;
            plain.mode = mode;
            plain.view = view;
            plain.grayscale = gray;
            plain.swapViews = settings.swapViews;
            plain.width = display.width;
            plain.height = display.height;
            std::vector<uint8_t> copy2(source);
            CStereoCompositor other;
            const uint8_t *want = other.ComposeFrame(plain, frameBytes ? copy2.data() : nullptr, w, h);
            if ((want == nullptr) != (picture == nullptr)) Mismatch();
            if (want && std::memcmp(want, picture, 4 * static_cast<size_t>(plain.width) * plain.height) != 0) Mismatch();
        } else if (picture != nullptr) {
            const size_t bytes = 4 * static_cast<size_t>(display.width) * static_cast<size_t>(display.height);
            // Every vector level gives the reference's picture, ghost-busted or not.
            for (SimdLevel level : levels) {
                SetActiveSimdLevel(level);
                std::vector<uint8_t> levelCopy(source);
                CStereoCompositor vector;
                const uint8_t *got = vector.ComposeFrame(display, levelCopy.data(), w, h);
                if (got == nullptr || std::memcmp(got, picture, bytes) != 0) Mismatch();
            }
            SetActiveSimdLevel(SimdLevel::Scalar);
            // One pass into a target of exactly the picture's size.
            CColorSpaceConverter conv(w, h, subtype);
            std::unique_ptr<uint8_t[]> target(new uint8_t[bytes]);
            const uint8_t *onePass = conv.IsValid() && !planes.empty()
                                         ? compositor.ConvertAndCompose(conv, frame, display, target.get())
                                         : nullptr;
            if (onePass != nullptr && (onePass != target.get() || std::memcmp(onePass, picture, bytes) != 0))
                Mismatch();
            if (views && output->shown == ShownViews::One && gray != 1 && !ghostBusted && display.width == first.Width() &&
                display.height == first.Height()) {
                PixelRect rects[2] = {first, second};
                if (display.swapViews == 1) std::swap(rects[0], rects[1]);
                for (int32_t y = 0; y < display.height; ++y)
                    for (int32_t x = 0; x < display.width; ++x) {
                        const int64_t parity = output->parityX * (int64_t{display.screenX} + x) +
                                               output->parityY * (int64_t{display.screenY} + y);
                        const PixelRect &r = rects[parity & 1];
                        const size_t at = 4 * (static_cast<size_t>(r.top + y) * static_cast<size_t>(w) + r.left + x);
                        if (std::memcmp(picture + 4 * (static_cast<size_t>(y) * display.width + x), source.data() + at,
                                        4) != 0)
                            Mismatch();
                    }
            }
        } else if (views && first.Width() > 0 && first.Height() > 0 && display.width > 0 && display.height > 0 &&
                   frameBytes > 0) {
            Mismatch();  // an output that applies, with views and a picture size, must give a picture
        }
    }
    SetActiveSimdLevel(DetectedSimdLevel());

    // Kept proportions: the picture's aspect and its letterbox in a window of any size.
    {
        const int32_t ww = static_cast<int32_t>(in.Take(2)) - 16, wh = static_cast<int32_t>(in.Take(2)) - 16;
        const double par = static_cast<double>(in.Take(1)) / static_cast<double>(in.Take(1) | 1);
        const auto hint = static_cast<ViewSize>(static_cast<int32_t>(in.Take(1) % 3) - 1);
        const double aspect = PictureDisplayAspect(mode, view, w, h, par, hint);
        if (aspect < 0.0 || std::isnan(aspect)) Mismatch();
        const PixelRect r = LetterboxRect(PixelRect::At(0, 0, ww, wh), aspect);
        if (ww > 0 && wh > 0 &&
            (r.left < 0 || r.top < 0 || r.Width() < 1 || r.Height() < 1 || r.right > ww || r.bottom > wh))
            Mismatch();
    }

    // The layout finding's thumbnail over the converted frame, as any component of any depth.
    if (frameBytes > 0) {
        const int32_t depth = 8 + static_cast<int32_t>(in.Take(1) % 9);
        const int32_t sample = depth > 8 ? 2 : 1;
        const int32_t pixelStride = sample + static_cast<int32_t>(in.Take(1) % 3);
        if (static_cast<int64_t>(w) * pixelStride <= 4 * static_cast<int64_t>(w)) {
            const int32_t tw = static_cast<int32_t>(4 * static_cast<int64_t>(w) / pixelStride);
            Thumbnail thumb;
            if (MakeThumbnail(source.data(), pixelStride, 4 * w, tw, h, &thumb, depth)) {
                FrameMeasures m;
                ClassifyFrame(thumb, &m);
                if (!(m.detail >= 0.0) || m.sideBySide > 1.0001 || m.topBottom > 1.0001) Mismatch();
            }
        }
    }

    // Composed at the size a window smaller than the picture shows (any size up to the picture's,
    // the frame's planes or its 32-bit pixels scaled first): the picture fills a target of exactly
    // that size and reads nothing outside the frame.
    if (reference.IsValid() && settings.width > 0 && settings.height > 0) {
        const int32_t maxW = 1 + static_cast<int32_t>(in.Take(2) % static_cast<uint32_t>(settings.width));
        const int32_t maxH = 1 + static_cast<int32_t>(in.Take(2) % static_cast<uint32_t>(settings.height));
        const ShownSize shown = ShownPictureSize(mode, view, w, h, maxW, maxH);
        if (shown.width > settings.width || shown.height > settings.height) Mismatch();
        if (shown.width > 0 && shown.height > 0) {
            const size_t bytes = 4 * static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height);
            std::unique_ptr<uint8_t[]> target(new uint8_t[bytes]);
            CStereoCompositor compositor;
            CColorSpaceConverter conv(w, h, subtype);
            const uint8_t *picture =
                subtype == Subtype::RGB32
                    ? compositor.ComposeShown(settings, frameBytes ? source.data() : nullptr, w, h, ptrdiff_t{4} * w,
                                              shown.width, shown.height, target.get())
                    : compositor.ConvertAndComposeShown(conv, frame, settings, shown.width, shown.height, target.get());
            if (picture != nullptr && picture != target.get()) {
                // Composed in the compositor's own memory: all of it readable.
                volatile uint8_t sink = 0;
                for (size_t i = 0; i < bytes; i += 64) sink = sink ^ picture[i];
                sink = sink ^ picture[bytes - 1];
            }
        }
    }

    // The surface copy, both row orders, into a surface of exactly |pitch| x height bytes; a
    // negative pitch is a surface stored bottom up, its row 0 the last row of the memory.
    if (refPicture != nullptr) {
        const auto sw = static_cast<uint32_t>(settings.width), sh = static_cast<uint32_t>(settings.height);
        const int32_t pitch = settings.width * 4 + pitchExtra;
        const size_t magnitude = static_cast<size_t>(pitch < 0 ? -static_cast<int64_t>(pitch) : pitch);
        const size_t surfaceBytes = magnitude * sh;
        std::unique_ptr<uint8_t[]> surface(new uint8_t[surfaceBytes + 1]);
        uint8_t *first = pitch >= 0 || sh == 0 ? surface.get() : surface.get() + magnitude * (sh - 1);
        const bool copies = magnitude >= 4 * static_cast<size_t>(sw);
        const StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), sw, sh, pitch, first};
        CopyFrameToSurface(topDown, desc, refPicture);
        if (copies) {
            for (uint32_t i = 0; i < sh; ++i) {
                const uint32_t src = topDown == 1 ? i : sh - 1 - i;
                if (std::memcmp(first + static_cast<ptrdiff_t>(i) * pitch,
                                refPicture + 4 * static_cast<size_t>(src) * sw, 4 * static_cast<size_t>(sw)) != 0)
                    Mismatch();
            }
        }
        struct Caller {
            StrevoSurface base;
            StrevoSurfaceDesc desc;
        } caller{{[](StrevoSurface *self, StrevoSurfaceDesc *d, uint32_t) -> int32_t {
                      const auto *c = reinterpret_cast<Caller *>(self);
                      *d = c->desc;
                      return 0;
                  },
                  [](StrevoSurface *) -> int32_t { return 0; }},
                 desc};
        const int32_t result = Strevo_Pointer2DDraw(refPicture, 0, &caller.base);
        if (result != (copies ? 1 : 0)) Mismatch();
    }

    // The sphere remap, from the bytes left: a frame of w x h 32-bit pixels (rows padded), ending
    // where its allocation ends.
    {
        float angles[3];
        for (float &a : angles) {
            const uint32_t bits = in.Take(4);
            std::memcpy(&a, &bits, 4);
        }
        const int32_t projection = static_cast<int32_t>(in.Take(1) % 6) - 1;
        const int32_t sphereMode = static_cast<int32_t>(in.Take(1) % 8) - 1;
        const int32_t viewW = static_cast<int32_t>(in.Take(2) % 300), viewH = static_cast<int32_t>(in.Take(2) % 200);
        const int32_t pad = static_cast<int32_t>(in.Take(1) % 3) * 4;
        const ptrdiff_t stride = ptrdiff_t{4} * w + pad;
        if (w > 0 && h > 0) {
            const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h - 1) + 4 * static_cast<size_t>(w);
            size_t sphereCursor = in.pos;
            Plane source(bytes, 0, in, sphereCursor);
            const SphereView sv{projection, angles[0], angles[1], angles[2]};
            SetActiveSimdLevel(SimdLevel::Scalar);
            CSphereFrame reference;
            int32_t rw = 0, rh = 0;
            const uint8_t *expected = reference.Remap(sv, sphereMode, source.data, w, h, stride, viewW, viewH, &rw, &rh);
            if (expected != nullptr && (rw <= 0 || rh <= 0 || rw > 2 * viewW || rh > 2 * viewH)) Mismatch();
            for (SimdLevel level : levels) {
                SetActiveSimdLevel(level);
                CSphereFrame other;
                int32_t ow = 0, oh = 0;
                const uint8_t *got = other.Remap(sv, sphereMode, source.data, w, h, stride, viewW, viewH, &ow, &oh);
                if ((got == nullptr) != (expected == nullptr)) Mismatch();
                if (got && (ow != rw || oh != rh || std::memcmp(got, expected, 4 * static_cast<size_t>(rw) * rh) != 0))
                    Mismatch();
            }
            SetActiveSimdLevel(SimdLevel::Scalar);
            // The attribute values as the renderer takes them: NaN ignored, the rest wrapped or clamped.
            float yaw = 0, pitch = 0, fov = kDefaultFieldOfView;
            if (WrapYaw(angles[0], &yaw) && !(yaw >= -180.0f && yaw < 180.0f)) Mismatch();
            if (ClampPitch(angles[1], &pitch) && !(pitch >= -90.0f && pitch <= 90.0f)) Mismatch();
            if (ClampFieldOfView(angles[2], &fov) && !(fov >= kMinFieldOfView && fov <= kMaxFieldOfView)) Mismatch();
        }
    }
    return 0;
}
