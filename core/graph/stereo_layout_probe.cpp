// StereoLayoutProbe: multiview caps, file name tags and picture analysis on the decoded video pad.
#include "graph/stereo_layout_probe.h"

#include <algorithm>

#include "pipeline/stereo_layout.h"
#include "renderers/renderer_common.h"

namespace strevo {

struct StereoLayoutProbe::State {
    std::mutex lock;  // guards everything below; taken by the streaming thread and by queries
    NameVerdict name;
    SphereProjection nameProjection = SphereProjection::Flat;
    ContainerSphere container;
    FoundLayout metadata = FoundLayout::Unknown;
    FoundLayout declared = FoundLayout::Unknown;  // Declare()
    bool halfAspect = false;  // the stream's multiview flags mark its views half-size
    GstVideoInfo info{};
    bool infoValid = false;

    LayoutVote vote;
    bool pictureDone = false;  // decided, or the window is over: the probe goes
    int32_t analysed = 0;
    uint64_t buffers = 0;
    GstClockTime firstTime = GST_CLOCK_TIME_NONE, lastTime = GST_CLOCK_TIME_NONE;
    // The first picture is never held up: it is analysed after it went on, when the next one comes
    // or when the layout is asked for, whichever is first.
    GstBuffer *held = nullptr;
    GstVideoInfo heldInfo{};
    Thumbnail thumb{};

    GstPad *pad = nullptr;  // owned reference
    gulong probe = 0;

    ~State() {
        if (held) gst_buffer_unref(held);
        if (pad) gst_object_unref(pad);
    }

    bool PictureNeededLocked() const {
        // Metadata and a layout tag in the name come first: the pictures are not looked at then.
        return !pictureDone && StatedLocked() == FoundLayout::Unknown && name.layout == FoundLayout::Unknown;
    }

    // The stream's caps first, then the container's header.
    FoundLayout StatedLocked() const {
        return metadata != FoundLayout::Unknown ? metadata : container.layout;
    }

    void OnCapsLocked(GstCaps *caps) {
        GstVideoInfo parsed;
        if (!caps || !gst_video_info_from_caps(&parsed, caps)) return;
        info = parsed;
        infoValid = true;
        const GstVideoMultiviewFlags flags = GST_VIDEO_INFO_MULTIVIEW_FLAGS(&parsed);
        const bool rightFirst = (flags & GST_VIDEO_MULTIVIEW_FLAGS_RIGHT_VIEW_FIRST) != 0;
        halfAspect = (flags & GST_VIDEO_MULTIVIEW_FLAGS_HALF_ASPECT) != 0;
        switch (GST_VIDEO_INFO_MULTIVIEW_MODE(&parsed)) {
            case GST_VIDEO_MULTIVIEW_MODE_SIDE_BY_SIDE:
            case GST_VIDEO_MULTIVIEW_MODE_SIDE_BY_SIDE_QUINCUNX:
                metadata = rightFirst ? FoundLayout::SideBySideRight : FoundLayout::SideBySideLeft;
                break;
            case GST_VIDEO_MULTIVIEW_MODE_TOP_BOTTOM:
                metadata = rightFirst ? FoundLayout::TopBottomRight : FoundLayout::TopBottomLeft;
                break;
            default:
                // No stereo metadata, or a packing shown here as no layout (interleaved rows,
                // columns or frames): the name and the pictures decide. "mono" says nothing
                // either: decoders such as jpegdec state it for every stream they output.
                metadata = FoundLayout::Unknown;
                break;
        }
    }

    // Thumbnail and verdict of one picture: a few thousand samples and a small correlation search,
    // well under a millisecond for a 1080p frame.
    void AnalyseLocked(GstBuffer *buffer, const GstVideoInfo &vinfo) {
        if (!PictureNeededLocked()) return;
        if (!BrightnessComponent(vinfo.finfo, nullptr)) return;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, const_cast<GstVideoInfo *>(&vinfo), buffer, GST_MAP_READ)) return;
        ViewPlane plane;
        const bool made = BrightnessPlane(frame, &plane) &&
                          MakeThumbnail(plane.base, plane.pixelStride, plane.rowStride, GST_VIDEO_FRAME_WIDTH(&frame),
                                        GST_VIDEO_FRAME_HEIGHT(&frame), &thumb, plane.depth);
        gst_video_frame_unmap(&frame);
        if (!made) {
            pictureDone = true;  // too small a picture to say anything, now or later
            return;
        }
        vote.Add(ClassifyFrame(thumb));
        ++analysed;
        if (vote.Result() != FoundLayout::Unknown) pictureDone = true;
    }

    void AnalyseHeldLocked() {
        if (!held) return;
        GstBuffer *b = held;
        held = nullptr;
        AnalyseLocked(b, heldInfo);
        gst_buffer_unref(b);
    }

    void OnBufferLocked(GstBuffer *buffer) {
        AnalyseHeldLocked();
        if (!PictureNeededLocked()) {
            pictureDone = true;
            return;
        }
        if (!infoValid) return;
        const uint64_t index = buffers++;
        const GstClockTime t = GST_BUFFER_PTS(buffer);
        // Without time stamps, every fifth picture of the first 75.
        const bool timed = GST_CLOCK_TIME_IS_VALID(t);
        if (timed && !GST_CLOCK_TIME_IS_VALID(firstTime)) firstTime = t;
        const bool over = timed ? t > firstTime + kWindow || t < firstTime : index >= 75;
        if (over || analysed >= kMaxPictures) {
            vote.Close();
            pictureDone = true;
            return;
        }
        if (index == 0) {
            held = gst_buffer_ref(buffer);
            heldInfo = info;
            lastTime = t;
            return;
        }
        const bool due = timed ? (!GST_CLOCK_TIME_IS_VALID(lastTime) || t >= lastTime + kInterval) : index % 5 == 0;
        if (!due) return;
        lastTime = t;
        AnalyseLocked(buffer, info);
    }
};

namespace {

GstPadProbeReturn OnPadProbe(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto &state = **static_cast<std::shared_ptr<StereoLayoutProbe::State> *>(data);
    std::lock_guard<std::mutex> guard(state.lock);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        state.OnBufferLocked(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        state.OnCapsLocked(caps);
    } else if (event && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        // A clip shorter than the window: decide from the pictures it had.
        state.AnalyseHeldLocked();
        state.vote.Close();
        state.pictureDone = true;
    }
    if (state.pictureDone && !state.held) {
        // Nothing more to learn from this pad: the probe costs nothing from now on.
        state.probe = 0;
        return GST_PAD_PROBE_REMOVE;
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

StereoLayoutProbe::StereoLayoutProbe() : state_(std::make_shared<State>()) {}

StereoLayoutProbe::~StereoLayoutProbe() {
    GstPad *pad = nullptr;
    gulong probe = 0;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        pad = state_->pad;
        probe = state_->probe;
        state_->probe = 0;
    }
    // The probe's own reference to the state goes with it.
    if (pad && probe) gst_pad_remove_probe(pad, probe);
}

void StereoLayoutProbe::SetName(const std::string &name) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->name = LayoutFromName(name);
    state_->nameProjection = ProjectionFromName(name);
}

void StereoLayoutProbe::SetContainer(const ContainerSphere &facts) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->container = facts;
}

SphereProjection StereoLayoutProbe::Projection(int32_t *source) {
    std::lock_guard<std::mutex> guard(state_->lock);
    const State &s = *state_;
    if (s.container.stated) {
        if (source) *source = STREVO_LAYOUT_SOURCE_METADATA;
        return s.container.projection;
    }
    if (source) *source = s.nameProjection != SphereProjection::Flat ? STREVO_LAYOUT_SOURCE_NAME : STREVO_LAYOUT_SOURCE_NONE;
    return s.nameProjection;
}

void StereoLayoutProbe::Declare(FoundLayout layout) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->declared = layout;
}

void StereoLayoutProbe::Watch(GstPad *pad) {
    if (!pad) return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->pad) return;
        state_->pad = GST_PAD(gst_object_ref(pad));
        // Caps already agreed before the probe came.
        if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
            state_->OnCapsLocked(caps);
            gst_caps_unref(caps);
        }
    }
    auto *ref = new std::shared_ptr<State>(state_);
    const gulong id = gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), OnPadProbe, ref,
        [](gpointer p) { delete static_cast<std::shared_ptr<State> *>(p); });
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->pictureDone || state_->held) state_->probe = id;
}

namespace {

FoundLayout CurrentLayout(StereoLayoutProbe::State &s, int32_t *source) {
    std::lock_guard<std::mutex> guard(s.lock);
    s.AnalyseHeldLocked();
    FoundLayout layout = FoundLayout::Unknown;
    int32_t from = STREVO_LAYOUT_SOURCE_NONE;
    const FoundLayout picture = s.vote.Result();
    if (s.declared != FoundLayout::Unknown) {
        layout = s.declared, from = STREVO_LAYOUT_SOURCE_METADATA;
    } else if (const FoundLayout stated = s.StatedLocked(); stated != FoundLayout::Unknown) {
        layout = stated, from = STREVO_LAYOUT_SOURCE_METADATA;
    } else if (s.name.layout != FoundLayout::Unknown) {
        layout = s.name.layout, from = STREVO_LAYOUT_SOURCE_NAME;
    } else if (s.name.threeD && (IsSideBySide(picture) || IsTopBottom(picture))) {
        layout = picture, from = STREVO_LAYOUT_SOURCE_PICTURE;
    } else if (s.name.threeD && s.pictureDone) {
        // The name says 3D and the pictures could not tell how: the common packing.
        layout = FoundLayout::SideBySideLeft, from = STREVO_LAYOUT_SOURCE_NAME;
    } else if (!s.name.threeD && picture != FoundLayout::Unknown) {
        layout = picture, from = STREVO_LAYOUT_SOURCE_PICTURE;
    }
    if (source) *source = from;
    return layout;
}

}  // namespace

FoundLayout StereoLayoutProbe::Layout(int32_t *source) { return CurrentLayout(*state_, source); }

std::function<FoundLayout()> StereoLayoutProbe::Query() const {
    std::shared_ptr<State> state = state_;
    return [state] { return CurrentLayout(*state, nullptr); };
}

ViewSize StereoLayoutProbe::Size() {
    const FoundLayout layout = Layout(nullptr);
    std::lock_guard<std::mutex> guard(state_->lock);
    const State &s = *state_;
    if (!IsSideBySide(layout) && !IsTopBottom(layout)) return ViewSize::Unknown;
    ViewSize hint = s.halfAspect ? ViewSize::Half : ViewSize::Unknown;
    if (hint == ViewSize::Unknown && s.StatedLocked() == FoundLayout::Unknown) hint = s.name.size;
    if (!s.infoValid) return hint;
    const int32_t mode = IsSideBySide(layout) ? STREVO_MODE_LEFT_RIGHT : STREVO_MODE_TOP_BOTTOM;
    const int parN = GST_VIDEO_INFO_PAR_N(&s.info), parD = GST_VIDEO_INFO_PAR_D(&s.info);
    const double par = parN > 0 && parD > 0 ? static_cast<double>(parN) / parD : 1.0;
    return GuessViewSize(mode, GST_VIDEO_INFO_WIDTH(&s.info), GST_VIDEO_INFO_HEIGHT(&s.info), par, hint);
}

}  // namespace strevo
