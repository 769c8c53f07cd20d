/* c_api_check: strevo.h used from plain C. Makes a short side-by-side clip with GStreamer at the
 * path given, then opens, plays, seeks, pauses and frees a channel through the exports, checking
 * each result. Exit code 0 when every step did what the header promises. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <gst/gst.h>

#include "strevo.h"

/* Encodes a one-second test clip, then runs one channel through its whole life: start the library,
   pick a renderer, open the clip, query it, play, seek, pause, free. The steps depend on each
   other, since each works on the handle and playback state the earlier ones left. A failed check
   is printed and counted in a shared counter, and the run goes on; the final count decides the
   exit code. A second counter, raised by the frame callback, shows that pictures arrived. */
static int failures = 0;
/* The do/while wrapper makes the macro a single statement, and #cond prints the condition as
   written. cond is evaluated once, so calls with side effects can be checked. */
#define CHECK(cond)                                                           \
    do {                                                                      \
        if (!(cond)) {                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                       \
        }                                                                     \
    } while (0)

/* Two 32x48 sources sit side by side, the second shifted by xpos=32, giving 64x48. 25 buffers at
   25 frames a second last one second. Returns 1 only when the pipeline reached end of stream. */
static int MakeClip(const char *path) {
    char description[1024];
    snprintf(description, sizeof description,
             "compositor name=c sink_1::xpos=32 ! video/x-raw,width=64,height=48,framerate=25/1 ! "
             "videoconvert ! x264enc speed-preset=ultrafast ! h264parse ! matroskamux ! "
             "filesink location=\"%s\" "
             "videotestsrc num-buffers=25 pattern=solid-color foreground-color=0xFFC86432 ! "
             "video/x-raw,width=32,height=48,framerate=25/1 ! c.sink_0 "
             "videotestsrc num-buffers=25 pattern=solid-color foreground-color=0xFF0A14F0 ! "
             "video/x-raw,width=32,height=48,framerate=25/1 ! c.sink_1",
             path);
    GError *error = NULL;
    GstElement *pipeline = gst_parse_launch(description, &error);
    if (!pipeline || error) return 0;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    /* Waiting for end of stream lets the muxer finish the file before the pipeline is stopped. A
       timeout after 30 seconds yields NULL, which counts as failure. */
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                 (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    int ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

static int frames = 0;
static void STREVO_CALL OnFrame(uint8_t *frame, int32_t length, uint32_t r1, uint32_t r2,
                                uint32_t r3) {
    (void)frame;
    (void)r1;
    (void)r2;
    (void)r3;
    if (length > 0) ++frames;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s CLIP-PATH\n", argv[0]);
        return 2;
    }
    gst_init(&argc, &argv);
    CHECK(MakeClip(argv[1]));

    CHECK(Strevo_Init(0, 0) == 1);
    CHECK(Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN) == STREVO_RENDERER_OWN);
    int32_t h = Strevo_StreamCreateFile(argv[1], 0, 0, 0);
    CHECK(h == 132457);
    CHECK(Strevo_ChannelGetState(h) == STREVO_STATE_STOPPED);

    StrevoChannelInfo info;
    memset(&info, 0, sizeof info);
    Strevo_ChannelGetInfo(h, &info);
    CHECK(sizeof info == 28);
    CHECK(info.width == 64 && info.height == 48 && info.frameRate == 25.0f);
    double length = Strevo_ChannelGetLength(h, STREVO_MODE_SECONDS);
    /* 25 frames / 25 per second = 1.0, with a tenth either way for container rounding. */
    CHECK(length > 0.9 && length < 1.1);

    CHECK(Strevo_ChannelSetDDrawCallback(h, OnFrame, 0) == 1);
    CHECK(Strevo_ChannelPlay(h) == 1);
    CHECK(Strevo_ChannelGetState(h) == STREVO_STATE_PLAYING);
    /* 300 ms of playback spans about seven frames at 40 ms each, well short of the clip's end. */
    struct timespec pause = {0, 300 * 1000 * 1000};
    nanosleep(&pause, NULL);
    CHECK(Strevo_ChannelSetPosition(h, 500.0, STREVO_MODE_MILLISECONDS) == 1);
    CHECK(Strevo_ChannelPause(h) == 1);
    CHECK(Strevo_ChannelGetPosition(h, STREVO_MODE_MILLISECONDS) >= 500.0);
    CHECK(frames > 0);
    CHECK(Strevo_StreamFree(h) == 1);
    /* The handle was freed just above, so a second free must report 0. */
    CHECK(Strevo_StreamFree(h) == 0);
    CHECK(Strevo_Free() == 1);
    if (failures == 0) printf("C API check passed\n");
    return failures == 0 ? 0 : 1;
}
