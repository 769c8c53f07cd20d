// The mends of GStreamer 1.22 faults that the mixer kinds carry. Each is checked twice: the fault
// is still there in GStreamer's own element (when this fails, GStreamer mended it and ours can go),
// and the mixer output of a real channel mends it.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "core_window_test.h"
#include "graph/channel.h"
#include "media_fixtures.h"
#include "strevo.h"
#include "x11_readback.h"

namespace strevo {
namespace {

// Watches whether a seek event is ever freed.
struct EventFate {
    std::atomic<bool> freed{false};
    static void Freed(gpointer data, GstMiniObject *) { static_cast<EventFate *>(data)->freed = true; }
};

GstEvent *WatchedSeek(guint32 seqnum, EventFate *fate) {
    GstEvent *seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0,
                                        GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    gst_event_set_seqnum(seek, seqnum);
    gst_mini_object_weak_ref(GST_MINI_OBJECT(seek), &EventFate::Freed, fate);
    return seek;
}

// GStreamer's aggregator (the compositor's base class) answers a second seek of the same seqnum
// with success and never lets go of it: one event lost per such seek.
TEST(GStreamerMends, AggregatorStillKeepsADuplicateSeek) {
    gst_init(nullptr, nullptr);
    GstElement *pipeline = gst_parse_launch(
        "videotestsrc is-live=false ! video/x-raw,width=64,height=48 ! compositor name=mix ! fakesink", nullptr);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    GstElement *mix = gst_bin_get_by_name(GST_BIN(pipeline), "mix");
    ASSERT_NE(mix, nullptr);
    const guint32 seqnum = gst_util_seqnum_next();
    EventFate first, second;
    EXPECT_TRUE(gst_element_send_event(mix, WatchedSeek(seqnum, &first)));
    GstEvent *duplicate = WatchedSeek(seqnum, &second);
    EXPECT_TRUE(gst_element_send_event(mix, duplicate));
    EXPECT_TRUE(first.freed);
    EXPECT_FALSE(second.freed) << "GStreamer's aggregator now frees a duplicate seek: the mixer output's "
                                  "DropDuplicateSeek is no longer needed";
    if (!second.freed) gst_event_unref(duplicate);  // the reference the aggregator dropped
    EXPECT_TRUE(second.freed);
    gst_object_unref(mix);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

using MixerMends = test::CoreWindowTest<>;

// The same seek twice through a kind-3 channel's mixer output: the second is dropped (freed)
// before it reaches the compositor.
TEST_F(MixerMends, DuplicateSeekIsDroppedBeforeTheCompositor) {
    test::X11TestWindow window(conn_, 128, 96);
    ASSERT_TRUE(window.exposed());
    const std::string path = test::MakeClip(test::AudioVideoClip());
    ASSERT_FALSE(path.empty());
    test::ChannelScope scope;
    const int32_t h = scope.Open(path, STREVO_RENDERER_VMR7_WINDOWLESS, window.id());
    ASSERT_NE(h, 0);
    ASSERT_EQ(Strevo_ChannelPlay(h), 1);
    ASSERT_EQ(Strevo_ChannelPause(h), 1);
    ChannelRef channel = FindChannel(h);
    ASSERT_NE(channel, nullptr);
    GstElement *output = gst_bin_get_by_name(channel->graph->Bin(), "Mixer Output");
    ASSERT_NE(output, nullptr) << "no mixer output in the channel's pipeline";
    GstPad *src = gst_element_get_static_pad(output, "src");
    ASSERT_NE(src, nullptr);
    const guint32 seqnum = gst_util_seqnum_next();
    EventFate first, second;
    gst_pad_send_event(src, WatchedSeek(seqnum, &first));
    gst_pad_send_event(src, WatchedSeek(seqnum, &second));
    EXPECT_TRUE(first.freed);
    EXPECT_TRUE(second.freed) << "the duplicate seek was kept";
    gst_object_unref(src);
    gst_object_unref(output);
}

}  // namespace
}  // namespace strevo
