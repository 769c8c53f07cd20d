// CCompositionPlan: the choice of path, made once per settings and sizes, and the one call that
// runs it.
#include "pipeline/composition_plan.h"

#include <cstring>
#include <new>

namespace strevo {

// Turns a decoded frame into a presented 32-bit picture by one of several routes through the
// compositor. Run first calls Plan, which gathers the inputs into a key and has Choose pick a
// route only when that key differs from the stored one. Run and RunSphere then take the presented
// size and the display output from key_, so Plan has to come before any of those reads.
// PackedBuffer supplies one reused buffer to the routes that need a changeable 32-bit copy. A
// frame that cannot be composed gives null rather than a partial picture.
bool CCompositionPlan::Key::operator==(const Key &o) const {
    return mode == o.mode && view == o.view && swap == o.swap && width == o.width && height == o.height &&
           presentedWidth == o.presentedWidth && presentedHeight == o.presentedHeight && parallax == o.parallax &&
           verticalShift == o.verticalShift && projection == o.projection && frameWidth == o.frameWidth &&
           frameHeight == o.frameHeight && subtype == o.subtype && output == o.output && textAtDepth == o.textAtDepth;
}

CompositionPath CCompositionPlan::Plan(const OwnRendererSettings &settings, const SphereView &sphere, Subtype subtype,
                                       int32_t frameWidth, int32_t frameHeight, bool textAtDepth) {
    Key key;
    key.mode = settings.mode;
    key.view = settings.view;
    // Any value but 1 counts as not swapped, so going from 0 to 2, say, keeps the current plan.
    key.swap = settings.swapViews == 1 ? 1 : 0;
    key.width = settings.width;
    key.height = settings.height;
    key.presentedWidth = PresentedWidth(settings);
    key.presentedHeight = PresentedHeight(settings);
    key.parallax = settings.parallax;
    key.verticalShift = settings.verticalShift;
    // Every flat projection becomes 0, the value Choose tests for. Nothing else of sphere enters
    // the key, because RunSphere passes sphere itself to Remap for each frame.
    key.projection = IsSphere(sphere.projection) ? sphere.projection : 0;
    key.frameWidth = frameWidth;
    key.frameHeight = frameHeight;
    key.subtype = subtype;
    // Compared by address in the key, not by the contents of the row.
    key.output = ActiveDisplayOutput(settings.mode, settings.displayOutput);
    key.textAtDepth = textAtDepth;
    if (made_ && key == key_) return path_;
    // Stored before Choose runs, since Choose reads key_. A setting that can alter the choice has
    // to be in Key and in its comparison, or a change to it leaves the old path in use.
    key_ = key;
    made_ = true;
    path_ = Choose(settings);
    return path_;
}

CompositionPath CCompositionPlan::Choose(const OwnRendererSettings &settings) {
    const Key &k = key_;
    if (k.frameWidth <= 0 || k.frameHeight <= 0 || k.subtype == Subtype::Unknown || k.presentedWidth <= 0 ||
        k.presentedHeight <= 0)
        return CompositionPath::Drop;
    // Decided before any shift is considered, because RunSphere moves the views itself, after
    // remapping them.
    if (k.projection != 0) return CompositionPath::Sphere;
    // Any difference counts: a 3840 wide picture presented at 1920 sets this, and so does a change
    // in height alone.
    const bool shownSmaller = k.presentedWidth != k.width || k.presentedHeight != k.height;
    const bool moved = compositor_.ShiftsViews(settings, k.frameWidth, k.frameHeight);
    // Text needs the whole frame in memory after its views have moved, so this comes before the
    // path that moves them while reading.
    if (k.textAtDepth) return CompositionPath::WholeFrame;
    if (moved) {
        return !shownSmaller && compositor_.MovesWhileReading(settings, k.subtype, k.frameWidth, k.frameHeight)
                   ? CompositionPath::MovedWhileRead
                   : CompositionPath::WholeFrame;
    }
    if (k.subtype == Subtype::RGB32) return shownSmaller ? CompositionPath::PackedShown : CompositionPath::PackedFull;
    return shownSmaller ? CompositionPath::ConvertedShown : CompositionPath::ConvertedFull;
}

uint8_t *CCompositionPlan::PackedBuffer(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Widened before multiplying: 1920 x 1080 needs 8294400 bytes. The buffer only grows, so a
    // later 1280 x 720 frame reuses it, and old pixels stay until overwritten. Growing may move
    // it, which ends the use of pointers handed out earlier.
    const size_t bytes = 4 * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (packed_.size() < bytes) {
        try {
            packed_.resize(bytes);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return packed_.data();
}

uint8_t *CCompositionPlan::WholeFrame(CColorSpaceConverter &converter, const DecodedFrame &frame) {
    if (frame.subtype != Subtype::RGB32) return converter.Convert(frame.planes);
    // A row must hold all its pixels: a width of 1920 needs a stride of at least 7680, and a
    // negative stride is refused. The buffer is sized last, once the source has passed.
    if (frame.planes.plane[0] == nullptr || frame.planes.stride[0] < 4 * frame.width ||
        PackedBuffer(frame.width, frame.height) == nullptr)
        return nullptr;
    const size_t row = 4 * static_cast<size_t>(frame.width);
    // Copied row by row because the source may be padded: at width 1918 and stride 7680, 7672
    // bytes are taken and 8 skipped.
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(packed_.data() + row * static_cast<size_t>(y),
                    frame.planes.plane[0] + static_cast<ptrdiff_t>(frame.planes.stride[0]) * y, row);
    return packed_.data();
}

const uint8_t *CCompositionPlan::Run(const OwnRendererSettings &settings, const SphereView &sphere,
                                     CColorSpaceConverter &converter, const DecodedFrame &frame, uint8_t *target,
                                     const FrameDrawing *text) {
    // A FrameDrawing without a draw function counts as no text, for the plan as well as for the
    // call below.
    const bool drawing = text != nullptr && text->draw != nullptr;
    const CompositionPath path = Plan(settings, sphere, frame.subtype, frame.width, frame.height, drawing);
    const int32_t W = frame.width, H = frame.height;
    const int32_t width = key_.presentedWidth, height = key_.presentedHeight;
    switch (path) {
        case CompositionPath::Sphere: return RunSphere(settings, sphere, converter, frame);
        case CompositionPath::WholeFrame: {
            // The views are moved as the frame's rows are converted (or copied), not afterwards.
            uint8_t *whole = frame.subtype == Subtype::RGB32 ? PackedBuffer(W, H) : converter.Output();
            // The converter is used for 32-bit frames here too, so its size must match the frame's
            // in either case.
            if (whole == nullptr || frame.width != converter.Width() || frame.height != converter.Height()) return nullptr;
            whole = compositor_.ConvertMoved(converter, frame.planes, settings, whole);
            if (whole == nullptr) return nullptr;
            if (drawing) text->draw(text->context, whole, W, H);
            // The same test as shownSmaller in Choose. Only this branch is given target; otherwise
            // the picture is wherever ComposeFrame returns it, so callers must use the returned
            // pointer.
            if (width != settings.width || height != settings.height)
                return compositor_.ComposeShown(settings, whole, W, H, ptrdiff_t{4} * W, width, height, target);
            return compositor_.ComposeFrame(settings, whole, W, H);
        }
        case CompositionPath::MovedWhileRead: return compositor_.ComposeMoved(converter, frame.planes, settings, target);
        case CompositionPath::PackedShown:
            // Scaled straight from the decoded frame, which is only read.
            return compositor_.ComposeShown(settings, frame.planes.plane[0], W, H, frame.planes.stride[0], width, height,
                                            target);
        case CompositionPath::PackedFull: {
            // A display output only reads the frame: where it lies.
            if (key_.output != nullptr)
                return compositor_.ComposeDisplay(settings, frame.planes.plane[0], W, H, target, frame.planes.stride[0]);
            // Composing works in place, and the decoded buffer is not ours to change.
            uint8_t *copy = WholeFrame(converter, frame);
            return copy == nullptr ? nullptr : compositor_.ComposeFrame(settings, copy, W, H);
        }
        case CompositionPath::ConvertedShown:
            return compositor_.ConvertAndComposeShown(converter, frame.planes, settings, width, height, target);
        case CompositionPath::ConvertedFull:
            // Composed straight into the target where the mode allows.
            return compositor_.ConvertAndCompose(converter, frame.planes, settings, target);
        case CompositionPath::Drop: break;
    }
    return nullptr;
}

const uint8_t *CCompositionPlan::RunSphere(const OwnRendererSettings &settings, const SphereView &sphere,
                                           CColorSpaceConverter &converter, const DecodedFrame &frame) {
    // The decoded pixels of a 32-bit frame are only read; other frames are converted whole.
    const uint8_t *whole = nullptr;
    // Converted frames have packed rows; a 32-bit frame replaces this with its own stride.
    ptrdiff_t stride = ptrdiff_t{4} * frame.width;
    if (frame.subtype == Subtype::RGB32) {
        whole = frame.planes.plane[0];
        stride = frame.planes.stride[0];
    } else {
        whole = converter.Convert(frame.planes);
    }
    const int32_t width = key_.presentedWidth, height = key_.presentedHeight;
    int32_t viewWidth = 0, viewHeight = 0, frameWidth = 0, frameHeight = 0;
    // The size of one view is worked out from the presented size, so the remapping renders for the
    // picture shown and not for the decoded frame's size.
    if (!whole ||
        !SphereViewSize(settings.mode, settings.view, settings.displayOutput, width, height, &viewWidth, &viewHeight))
        return nullptr;
    uint8_t *remapped = sphereFrame_.Remap(sphere, settings.mode, whole, frame.width, frame.height, stride, viewWidth,
                                           viewHeight, &frameWidth, &frameHeight);
    if (!remapped) return nullptr;
    // The remapped frame is composed as a frame of its own size: the mode's picture of it is the
    // one presented, or, for a display output, each of its views is already its place's size.
    OwnRendererSettings &remappedSettings = sphereSettings_;
    CopyPictureSettings(settings, remappedSettings);
    remappedSettings.shownWidth = remappedSettings.shownHeight = 0;
    // Without a display output, the picture size follows from the remapped frame; with one, the
    // width and height copied from settings stand.
    if (key_.output == nullptr)
        StereoOutputSize(settings.mode, settings.view, frameWidth, frameHeight, &remappedSettings.width,
                         &remappedSettings.height);
    // Run promises a picture of exactly the presented size, so a remapped frame that would compose
    // to any other size is dropped.
    if (remappedSettings.width != width || remappedSettings.height != height) return nullptr;
    // Shifted in place in the remapped frame, before composing, so the decoded pixels stay as they
    // were.
    compositor_.ShiftViews(remappedSettings, remapped, frameWidth, frameHeight);
    return compositor_.ComposeFrame(remappedSettings, remapped, frameWidth, frameHeight);
}

}  // namespace strevo
