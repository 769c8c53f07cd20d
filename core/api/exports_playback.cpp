// Playback exports beyond play, pause and seek: stepping a paused channel frame by frame. A step
// forward is GStreamer's step event on the video sink (the next decoded frame, no seek); a step
// back is an accurate seek to the earlier frame, which decodes again from the key frame before it.
#include <cmath>
#include <cstdint>

#include <gst/gst.h>

#include "api/library_state.h"
#include "base/gst_ref.h"

using namespace strevo;

namespace {

// Longest wait for the stepped frame to be prerolled.
constexpr GstClockTime kStepSettle = 3 * GST_SECOND;

// Whether the element's sink pad carries video (its caps, once negotiated).
bool CarriesVideo(GstElement *sink) {
    GstRef<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
    if (!pad) return false;
    GstCaps *caps = gst_pad_get_current_caps(pad.get());
    if (!caps) return false;
    const bool video = gst_caps_get_size(caps) > 0 &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    gst_caps_unref(caps);
    return video;
}

// The first sink in bin (looking into child bins) that shows video; a new reference or null.
GstElement *FindVideoSink(GstBin *bin) {
    GstElement *found = nullptr;
    GstIterator *it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done && !found) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            if (GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && !GST_IS_BIN(element) &&
                CarriesVideo(element))
                found = GST_ELEMENT(gst_object_ref(element));
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

}  // namespace

STREVO_API int32_t STREVO_CALL Strevo_ChannelStepFrames(int32_t handle, int32_t frames) {
    {
        ChannelOperation channel(handle);
        if (!channel || !channel->graph || !channel->seeking || !channel->renderer) return 0;
    }
    // Paused first, as the pause export does it (the channel's state follows).
    if (Strevo_ChannelGetState(handle) == STREVO_STATE_PLAYING && Strevo_ChannelPause(handle) == 0) return 0;
    ChannelOperation channel(handle);
    if (!channel || !channel->graph || !channel->seeking || !channel->renderer) return 0;
    GstElement *pipeline = channel->graph->Pipeline();
    gst_element_get_state(pipeline, nullptr, nullptr, kStepSettle);
    if (frames == 0) return 1;

    if (frames > 0) {
        GstRef<GstElement> sink(FindVideoSink(channel->graph->Bin()));
        if (!sink) return 0;
        int64_t before = -1;
        channel->seeking->GetPosition(&before);
        // The sink drops frames - 1 frames and prerolls the next; the position follows.
        if (!gst_element_send_event(sink.get(), gst_event_new_step(GST_FORMAT_BUFFERS, static_cast<guint64>(frames),
                                                                   1.0, TRUE, FALSE)))
            return 0;
        // The step completes on the streaming thread: wait (bounded) until the position moved.
        // Past the last frame it does not, and the wait ends at its bound.
        const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(kStepSettle / GST_USECOND);
        int64_t now = before;
        while (g_get_monotonic_time() < deadline) {
            if (channel->seeking->GetPosition(&now) && now != before) break;
            g_usleep(2000);
        }
        return 1;
    }

    // Back: the frame `frames` frame durations before the one shown, found by an accurate seek.
    const double rate = channel->renderer->frameRate;
    if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
    int64_t position = 0;  // media time, 100 ns units
    if (!channel->seeking->GetPosition(&position)) return 0;
    const double frame = 10'000'000.0 / rate;
    // A hair after the earlier frame's start, so a timestamp rounded down still finds that frame;
    // the position then reads the frame's own time.
    const double target = static_cast<double>(position) + frame * static_cast<double>(frames) + 1.0;
    const int64_t start = target > 0.0 ? static_cast<int64_t>(std::llround(target)) : 0;
    return channel->seeking->SetPosition(start) == S_OK_ ? 1 : 0;
}
