/* devices_and_streams: lists capture devices and shows one, or lists a file's streams and switches
 * to one, through Core's exports as any application would.
 *
 *   devices_and_streams devices                 list video and audio capture devices
 *   devices_and_streams capture N [SECONDS]     show video device N in a window of its own
 *   devices_and_streams streams FILE [INDEX]    list FILE's streams; play it, switching to INDEX
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "strevo.h"

/* The callback gets the caller's user value only; counting happens here. */
static uint32_t listed;
static void STREVO_CALL count_device(const char *name, StrevoGuid classId, uint32_t user) {
    (void)classId;
    (void)user;
    printf("  %u. %s\n", ++listed, name);
}

static void STREVO_CALL print_stream(int32_t kind, const char *name, int32_t index,
                                     int32_t index2, uint32_t user) {
    static const char *kinds[] = {"none", "video", "audio", "subtitles"};
    (void)index2;
    (void)user;
    printf("  %d. [%s] %s\n", index, kinds[kind >= 0 && kind <= 3 ? kind : 0],
           name ? name : "(no name)");
}

static void STREVO_CALL print_filter(int32_t zero, const char *name, int32_t hasPages,
                                     int32_t zero2) {
    (void)zero;
    (void)hasPages;
    (void)zero2;
    printf("    %s\n", name);
}

static int list_devices(void) {
    printf("video capture devices:\n");
    listed = 0;
    printf("  (%d in all)\n", Strevo_CaptureGetDevices(STREVO_DEVICE_VIDEO, count_device, 0));
    printf("audio capture devices:\n");
    listed = 0;
    printf("  (%d in all)\n", Strevo_CaptureGetDevices(STREVO_DEVICE_AUDIO, count_device, 0));
    return 0;
}

static int show_capture(int number, int seconds) {
    /* Kind 3 without a window: the X11 sink opens a window of its own. */
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_VMR7_WINDOWLESS);
    int32_t channel = Strevo_CaptureCreate(-1, number, 0, 0, 0);
    if (!channel) {
        fprintf(stderr, "no video capture device %d\n", number);
        return 1;
    }
    printf("elements:\n");
    Strevo_ChannelGetConnectedFilters(channel, print_filter, 0);
    Strevo_ChannelPlay(channel);
    sleep((unsigned)seconds);
    Strevo_StreamFree(channel);
    return 0;
}

static int show_streams(const char *file, int index) {
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_VMR7_WINDOWLESS);
    int32_t channel = Strevo_StreamCreateFile(file, 0, 0, 0);
    if (!channel) {
        fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    printf("%d streams:\n", Strevo_ChannelStreamsCount(channel));
    Strevo_ChannelEnumerateStreams(channel, print_stream, 0);
    Strevo_ChannelPlay(channel);
    if (index >= 0) {
        sleep(2);
        printf("enable %d: %s\n", index, Strevo_ChannelEnableStream(channel, index) ? "done" : "refused");
        for (int32_t i = 0; i < Strevo_ChannelStreamsCount(channel); ++i) {
            StrevoStreamInfo info = {0, NULL, 0, 0};
            if (Strevo_ChannelGetStream(channel, i, &info))
                printf("  %d. %s%s\n", i, info.name ? info.name : "(no name)",
                       info.enabled ? "  <- playing" : "");
        }
    }
    sleep(3);
    Strevo_StreamFree(channel);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s devices | capture N [SECONDS] | streams FILE [INDEX]\n", argv[0]);
        return 2;
    }
    if (!Strevo_Init(0, 0)) {
        fprintf(stderr, "Core did not start\n");
        return 1;
    }
    int result = 2;
    if (strcmp(argv[1], "devices") == 0) {
        result = list_devices();
    } else if (strcmp(argv[1], "capture") == 0 && argc >= 3) {
        result = show_capture(atoi(argv[2]), argc >= 4 ? atoi(argv[3]) : 5);
    } else if (strcmp(argv[1], "streams") == 0 && argc >= 3) {
        result = show_streams(argv[2], argc >= 4 ? atoi(argv[3]) : -1);
    } else {
        fprintf(stderr, "unknown command\n");
    }
    Strevo_Free();
    return result;
}
