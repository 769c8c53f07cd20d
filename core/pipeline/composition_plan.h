// CCompositionPlan: how a decoded frame becomes the picture presented. Which path a frame takes
// (a sphere remapped, views moved while read, a 32-bit frame read where it lies, converted in bands,
// composed at the size shown, a display output) is chosen once for the settings and sizes it was
// made for, and one call runs it for every frame until one of them changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/color_converter.h"
#include "pipeline/frame_types.h"
#include "pipeline/own_renderer_settings.h"
#include "pipeline/sphere_remap.h"
#include "pipeline/stereo_compositor.h"
#include "pipeline/stereo_layout.h"

namespace strevo {

// A frame as decoded: its planes (a 32-bit frame: plane 0 with its stride), subtype and size.
struct DecodedFrame {
    SourceFrame planes;
    Subtype subtype = Subtype::Unknown;
    int32_t width = 0, height = 0;
};

// Drawn into the whole 32-bit frame (rows packed) after its views moved and before it is composed:
// the text of a subtitle given a depth of its own, into each view.
struct FrameDrawing {
    void (*draw)(void *context, uint8_t *frame, int32_t width, int32_t height) = nullptr;
    void *context = nullptr;
};

enum class CompositionPath : uint8_t {
    Drop,            // nothing can be composed: no frame, or a size nothing fits
    Sphere,          // each view remapped from the sphere it was shot as, then composed
    WholeFrame,      // the frame whole in 32 bits, views moved as it is made and text drawn in, composed
    MovedWhileRead,  // an anaglyph at full size of views moved as their rows are read
    PackedShown,     // a 32-bit frame composed at the size shown, read where it lies
    PackedFull,      // a 32-bit frame copied (composing works in place) and composed
    ConvertedShown,  // converted and composed at the size shown
    ConvertedFull,   // converted (a band of rows at a time where the mode allows) and composed
};

class CCompositionPlan {
public:
    CCompositionPlan() = default;
    CCompositionPlan(const CCompositionPlan &) = delete;
    CCompositionPlan &operator=(const CCompositionPlan &) = delete;

    // The path a frame of this subtype and size takes to the picture of settings (presented at
    // PresentedWidth x PresentedHeight), with the views of sphere and, textAtDepth, text drawn
    // into the frame's views. Made again only when one of these changed since the last call.
    CompositionPath Plan(const OwnRendererSettings &settings, const SphereView &sphere, Subtype subtype,
                         int32_t frameWidth, int32_t frameHeight, bool textAtDepth);

    // Composes one frame by its plan (made first when the settings or sizes changed): the
    // picture, PresentedWidth x PresentedHeight 32-bit pixels, rows packed. Written to target when
    // given (that size, such as the presentation's surface memory) where the path can write there,
    // else in memory of the plan's or the converter's; valid until the next call and free to draw
    // into. text, when given, is drawn into the frame's views (the plan then takes the whole frame
    // path). Null when the frame must be dropped.
    const uint8_t *Run(const OwnRendererSettings &settings, const SphereView &sphere, CColorSpaceConverter &converter,
                       const DecodedFrame &frame, uint8_t *target, const FrameDrawing *text = nullptr);

    // The whole frame in 32-bit pixels, rows packed, that the caller may change: converted, or a
    // packed copy of a 32-bit frame. Null when it cannot be had.
    uint8_t *WholeFrame(CColorSpaceConverter &converter, const DecodedFrame &frame);

    // The compositor the plan runs, for what is asked of the views (ShowsBothViews, the parallax
    // applied).
    CStereoCompositor &Compositor() { return compositor_; }
    // The path of the last plan made.
    CompositionPath Path() const { return path_; }

private:
    // What a plan is made for; any change makes a new one.
    struct Key {
        int32_t mode = -1, view = -1, swap = -1, width = 0, height = 0, presentedWidth = 0, presentedHeight = 0;
        int32_t parallax = 0, verticalShift = 0, projection = 0;
        int32_t frameWidth = 0, frameHeight = 0;
        Subtype subtype = Subtype::Unknown;
        const DisplayOutputRow *output = nullptr;
        bool textAtDepth = false;
        bool operator==(const Key &o) const;
    };
    CompositionPath Choose(const OwnRendererSettings &settings);
    // The packed 32-bit frame buffer, grown to width x height; null when it cannot be had.
    uint8_t *PackedBuffer(int32_t width, int32_t height);
    const uint8_t *RunSphere(const OwnRendererSettings &settings, const SphereView &sphere,
                             CColorSpaceConverter &converter, const DecodedFrame &frame);

    Key key_;
    bool made_ = false;
    CompositionPath path_ = CompositionPath::Drop;
    CStereoCompositor compositor_;
    std::vector<uint8_t> packed_;         // a 32-bit frame's packed copy, reused
    CSphereFrame sphereFrame_;            // the remapped views of a sphere
    OwnRendererSettings sphereSettings_;  // the settings of a remapped frame, reused
};

}  // namespace strevo
