/* strevo_app: a small application built against an installed Core, as its users build theirs (with
 * pkg-config or CMake's find_package). Plays the clip given through the exports and counts the
 * frames the callback receives. Exit code 0 when the clip opened with its size and frames came. */
#define _POSIX_C_SOURCE 200809L  /* nanosleep */
#include <stdatomic.h>
#include <stdio.h>
#include <time.h>

#include <strevo.h>

static atomic_int frames;

static void STREVO_CALL OnFrame(uint8_t *frame, int32_t length, uint32_t r1, uint32_t r2,
                                uint32_t r3) {
    (void)r1;
    (void)r2;
    (void)r3;
    if (frame && length > 0) atomic_fetch_add(&frames, 1);
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s CLIP WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    int width = 0, height = 0;
    if (sscanf(argv[2], "%d", &width) != 1 || sscanf(argv[3], "%d", &height) != 1) return 2;
    if (Strevo_Init(0, 0) != 1) {
        fprintf(stderr, "Strevo_Init failed\n");
        return 1;
    }
    int ok = 0;
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, STREVO_RENDERER_OWN);
    int32_t channel = Strevo_StreamCreateFile(argv[1], 0, 0, 0);
    if (channel == 0) {
        fprintf(stderr, "%s did not open\n", argv[1]);
    } else {
        StrevoChannelInfo info = {0};
        Strevo_ChannelGetInfo(channel, &info);
        if (info.width != width || info.height != height)
            fprintf(stderr, "size %dx%d, expected %dx%d\n", (int)info.width, (int)info.height,
                    width, height);
        else if (Strevo_ChannelSetDDrawCallback(channel, OnFrame, 0) != 1 ||
                 Strevo_ChannelPlay(channel) != 1)
            fprintf(stderr, "the callback or play failed\n");
        else {
            const struct timespec step = {0, 20 * 1000 * 1000};
            for (int i = 0; i < 500 && atomic_load(&frames) == 0; ++i) nanosleep(&step, NULL);
            ok = atomic_load(&frames) > 0;
            if (!ok) fprintf(stderr, "no frame within 10 s\n");
        }
        Strevo_StreamFree(channel);
    }
    if (Strevo_Free() != 1) ok = 0;
    if (ok) printf("played %s (%dx%d): %d frames\n", argv[1], width, height, atomic_load(&frames));
    return ok ? 0 : 1;
}
