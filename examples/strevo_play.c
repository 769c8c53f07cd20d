/* strevo_play: an application's first use of Core. Opens the file named on the command line into
 * a window of its own and shows it as a red/cyan anaglyph (side-by-side files by default), until
 * the media ends or the window is closed.
 *
 *   strevo_play [--renderer=KIND] FILE [sbs|tb|2d|auto] [seconds] [--dubois] [--swap] [--keep-aspect]
 *               [--display=rows|columns|checkerboard|sbs-half|tb-half|frame-packing]
 *               [--parallax=PIXELS] [--vertical=PIXELS] [--align] [--subtitle-depth]
 *               [--crosstalk=PERCENT]
 *               [--right=FILE [--offset=MS] [--sync]]
 *               [--projection=flat|360|180|fisheye] [--yaw=DEGREES] [--pitch=DEGREES] [--fov=DEGREES]
 *
 * sbs: left/right halves, tb: top/bottom halves, 2d: a plain file with the pseudo-3D look, auto:
 * the layout Core finds (metadata, file name, pictures). seconds, when given, ends the program
 * after that long even if the media goes on. --dubois mixes the anaglyph by Dubois's matrices,
 * --swap exchanges the views (right view stored first), --keep-aspect letterboxes the picture.
 * --display shows a 3D file for a 3D display instead of as an anaglyph (attribute 14): rows,
 * columns or checkerboard interleaved in step with the screen (passive 3D monitors, DLP
 * projectors), half side by side or top/bottom (3D TVs), or HDMI frame packing.
 * --parallax moves the views apart (positive: the scene recedes) or together, --vertical moves the
 * right view down against the left, --align lets Core level the views by the offset it measures,
 * --subtitle-depth places each subtitle just in front of what lies under it; the disparity Core
 * measures is printed once a second.
 * --crosstalk ghost-busts a --display picture for a display that leaks that many percent of each
 * eye's picture into the other (0-30).
 * --right opens FILE as the left camera's film and this one as the right camera's, side by side
 * as one 3D film; --offset says how many milliseconds later the right camera started (negative:
 * earlier), --sync lets Core measure that from the two soundtracks and prints what it found.
 * --projection shows a 360 degree (equirectangular), 180 degree (VR180) or 180 degree fisheye film
 * looked at through a window into the sphere; without it, the projection Core finds in the file's
 * metadata or name is used. --yaw turns the view right (negative: left), --pitch up (negative:
 * down), --fov sets the horizontal field of view (20-150, default 90).
 * --renderer picks the renderer kind, 1..7 (default 7, Core's own 3D renderer); kinds 3 to 5 show
 * the file as it is, letterboxed into the window, and the 3D options do not apply to them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xcb/xcb.h>

#include "strevo.h"

/* The values of --projection, in the order of attribute 19's values 0..3. */
static const char *const kProjections[] = {"flat", "360", "180", "fisheye"};

/* Attribute 19 for --projection=NAME: -1 without the option, -2 for a name that is none of them. */
static int ProjectionOption(int argc, char **argv) {
    int projection = -1;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--projection=", 13) != 0) continue;
        projection = -2;
        for (int p = 0; p < 4; ++p)
            if (strcmp(argv[i] + 13, kProjections[p]) == 0) projection = p;
    }
    return projection;
}

/* The values of --display, in the order of attribute 14's values 1..6. */
static const char *const kDisplays[] = {"rows", "columns", "checkerboard", "sbs-half", "tb-half", "frame-packing"};

/* Attribute 14 for --display=NAME: 0 without the option, -1 for a name that is none of them. */
static int DisplayOutput(int argc, char **argv) {
    int output = 0;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--display=", 10) != 0) continue;
        output = -1;
        for (int d = 0; d < (int)(sizeof kDisplays / sizeof kDisplays[0]); ++d)
            if (strcmp(argv[i] + 10, kDisplays[d]) == 0) output = STREVO_DISPLAY_ROWS + d;
    }
    return output;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Sleep30ms(void) {
    struct timespec t = {0, 30 * 1000 * 1000};
    nanosleep(&t, NULL);
}

/* The text of --name=TEXT, or NULL without it. */
static const char *TextOption(int argc, char **argv, const char *name) {
    const size_t n = strlen(name);
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
    return NULL;
}

/* The number of --name=N, or 0 without it. */
static int NumberOption(int argc, char **argv, const char *name) {
    const size_t n = strlen(name);
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return atoi(argv[i] + n + 1);
    return 0;
}

static int HasOption(int argc, char **argv, const char *name) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], name) == 0) return 1;
    return 0;
}

/* The stereo mode for a found layout (STREVO_LAYOUT_*); right-first layouts also swap the views. */
static void ApplyLayout(int32_t channel, int32_t layout, int swap) {
    const int mode = layout == STREVO_LAYOUT_FLAT ? STREVO_MODE_PSEUDO_STEREO
                     : layout >= STREVO_LAYOUT_TOP_BOTTOM_LEFT ? STREVO_MODE_TOP_BOTTOM
                                                               : STREVO_MODE_LEFT_RIGHT;
    const int rightFirst = layout == STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT || layout == STREVO_LAYOUT_TOP_BOTTOM_RIGHT;
    /* In one turn: a paused picture changes once, not once per attribute. */
    const int32_t attributes[] = {STREVO_ATTRIB_STEREO_MODE, STREVO_ATTRIB_STEREO_VIEW, STREVO_ATTRIB_SWAP_VIEWS};
    const float values[] = {(float)mode, STREVO_VIEW_RED_CYAN, (float)(swap != rightFirst)};
    Strevo_ChannelSetAttributes(channel, attributes, values, 3);
}

static xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = r ? r->atom : XCB_NONE;
    free(r);
    return atom;
}

int main(int argc, char **argv) {
    /* Options anywhere; the positional arguments in their order. */
    int kind = STREVO_RENDERER_OWN;
    const char *args[3] = {NULL, NULL, NULL};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--renderer=", 11) == 0) {
            kind = atoi(argv[i] + 11);
            if (kind < 1 || kind > 7) {
                fprintf(stderr, "renderer kinds are 1..7\n");
                return 2;
            }
        } else if (strncmp(argv[i], "--", 2) != 0 && count < 3) {
            args[count++] = argv[i];
        }
    }
    const int display = DisplayOutput(argc, argv);
    const int projection = ProjectionOption(argc, argv);
    if (count < 1 || display < 0 || projection == -2) {
        fprintf(stderr,
                "usage: %s [--renderer=KIND] FILE [sbs|tb|2d|auto] [seconds] [--dubois] [--swap] [--keep-aspect]\n"
                "       [--display=rows|columns|checkerboard|sbs-half|tb-half|frame-packing]\n"
                "       [--parallax=PIXELS] [--vertical=PIXELS] [--align] [--subtitle-depth]\n"
                "       [--crosstalk=PERCENT]\n"
                "       [--right=FILE [--offset=MS] [--sync]]\n"
                "       [--projection=flat|360|180|fisheye] [--yaw=DEGREES] [--pitch=DEGREES] [--fov=DEGREES]\n",
                argv[0]);
        return 2;
    }
    const char *file = args[0];
    const char *layout = args[1] ? args[1] : "sbs";
    const double limit = args[2] ? atof(args[2]) : 0.0;

    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    uint32_t values[] = {screen->black_pixel,
                         XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 960, 540, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char *title = "strevo_play";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        (uint32_t)strlen(title), title);
    xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS"), close = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &close);
    xcb_map_window(c, window);
    xcb_flush(c);

    /* The library draws into our window; kind 7 is Core's own renderer. */
    if (!Strevo_Init(window, 0)) {
        fprintf(stderr, "Strevo_Init failed\n");
        return 1;
    }
    Strevo_SetConfig(STREVO_CONFIG_RENDERER, (uint32_t)kind);
    /* Two cameras' films: one channel whose pictures are the left and right films side by side. */
    const char *right = TextOption(argc, argv, "--right");
    int32_t channel = right ? Strevo_StreamCreateFilePair(file, right, 0, window, 0)
                            : Strevo_StreamCreateFile(file, 0, window, 0);
    if (!channel) {
        if (right)
            fprintf(stderr, "cannot open %s with %s as its right camera\n", file, right);
        else
            fprintf(stderr, "cannot open %s\n", file);
        Strevo_Free();
        return 1;
    }
    int mode = STREVO_MODE_LEFT_RIGHT;
    if (strcmp(layout, "tb") == 0) mode = STREVO_MODE_TOP_BOTTOM;
    if (strcmp(layout, "2d") == 0) mode = STREVO_MODE_PSEUDO_STEREO;
    Strevo_ChannelSetAttribute(channel, STREVO_ATTRIB_VOLUME, 80.0f);
    const int swap = HasOption(argc, argv, "--swap");
    /* The whole view in one turn, in order: mode and glasses, colours, swapped views, proportions;
     * for a 3D display the views re-arranged as it takes them, whatever the glasses view says;
     * depth: the views moved apart or together, levelled by hand or by Core's measurement. */
    const int32_t viewAttributes[] = {
        STREVO_ATTRIB_STEREO_MODE, STREVO_ATTRIB_STEREO_VIEW,     STREVO_ATTRIB_ANAGLYPH_COLOURS,
        STREVO_ATTRIB_SWAP_VIEWS,  STREVO_ATTRIB_KEEP_ASPECT,     STREVO_ATTRIB_DISPLAY_OUTPUT,
        STREVO_ATTRIB_PARALLAX,    STREVO_ATTRIB_VERTICAL_SHIFT,  STREVO_ATTRIB_AUTO_ALIGN,
        STREVO_ATTRIB_SUBTITLE_DEPTH};
    const float viewValues[] = {
        (float)mode, STREVO_VIEW_RED_CYAN, (float)HasOption(argc, argv, "--dubois"),
        (float)swap, (float)HasOption(argc, argv, "--keep-aspect"), (float)display,
        (float)NumberOption(argc, argv, "--parallax"), (float)NumberOption(argc, argv, "--vertical"),
        (float)HasOption(argc, argv, "--align"), (float)HasOption(argc, argv, "--subtitle-depth")};
    if (!Strevo_ChannelSetAttributes(channel, viewAttributes, viewValues,
                                     (int32_t)(sizeof viewAttributes / sizeof viewAttributes[0])))
        fprintf(stderr, "a view setting was refused\n");
    if (display > 0) printf("display output: %s\n", kDisplays[display - 1]);
    const char *crosstalk = TextOption(argc, argv, "--crosstalk");
    if (crosstalk) Strevo_ChannelSetAttribute(channel, STREVO_ATTRIB_CROSSTALK, (float)atof(crosstalk));
    const char *offset = TextOption(argc, argv, "--offset");
    if (right && offset) Strevo_ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_OFFSET, (float)atof(offset));
    const int sync = right && HasOption(argc, argv, "--sync");
    if (sync) Strevo_ChannelSetAttribute(channel, STREVO_ATTRIB_PAIR_SYNC, 1.0f);
    /* A 360 or 180 degree film: the projection asked for, else the one Core found, and where the
     * eye looks. */
    int32_t sphereSource = 0;
    const int32_t sphereFound = Strevo_ChannelGetProjection(channel, &sphereSource);
    const int shownProjection = projection >= 0 ? projection : sphereFound > 0 ? sphereFound : 0;
    printf("projection %d (found %d, source %d)\n", shownProjection, sphereFound, sphereSource);
    if (shownProjection > 0 || projection == 0)
        Strevo_ChannelSetAttribute(channel, STREVO_ATTRIB_PROJECTION, (float)shownProjection);
    const struct { const char *name; int32_t attribute; } turns[] = {
        {"--yaw", STREVO_ATTRIB_YAW}, {"--pitch", STREVO_ATTRIB_PITCH}, {"--fov", STREVO_ATTRIB_FIELD_OF_VIEW}};
    for (size_t i = 0; i < sizeof turns / sizeof turns[0]; ++i) {
        const char *value = TextOption(argc, argv, turns[i].name);
        if (value) Strevo_ChannelSetAttribute(channel, turns[i].attribute, (float)atof(value));
    }
    /* The layout Core found; from the pictures it comes while the first second plays. */
    int32_t source = 0, found = Strevo_ChannelGetStereoLayout(channel, &source);
    const int automatic = strcmp(layout, "auto") == 0;
    if (automatic && found != STREVO_LAYOUT_UNKNOWN) ApplyLayout(channel, found, swap);

    StrevoChannelInfo info;
    Strevo_ChannelGetInfo(channel, &info);
    const double length = Strevo_ChannelGetLength(channel, STREVO_MODE_MILLISECONDS);
    printf("%s: %d x %d at %.0f fps, %.1f s\n", file, info.width, info.height,
           (double)info.frameRate, length / 1000.0);
    printf("stereo layout %d (source %d, half-size views %d)\n", found, source,
           Strevo_ChannelGetStereoViewSize(channel));
    Strevo_ChannelPlay(channel);

    const double start = Now();
    int running = 1;
    double last = -1.0, lastChange = Now(), lastMeasure = Now();
    int syncReported = !sync;
    while (running) {
        xcb_generic_event_t *event;
        while ((event = xcb_poll_for_event(c)) != NULL) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CLIENT_MESSAGE &&
                ((xcb_client_message_event_t *)event)->data.data32[0] == close)
                running = 0;
            /* Kinds 3 to 5 keep the place they were given: the video follows the window's size,
             * and is redrawn where the window was uncovered. */
            if (type == XCB_CONFIGURE_NOTIFY) {
                const xcb_configure_notify_event_t *e = (xcb_configure_notify_event_t *)event;
                Strevo_ChannelResizeWindow(channel, 0, 0, 0, e->width, e->height);
            }
            if (type == XCB_EXPOSE && ((xcb_expose_event_t *)event)->count == 0)
                Strevo_ChannelRepaint(channel, 0, NULL);
            free(event);
        }
        if (xcb_connection_has_error(c)) running = 0;
        /* The end of the media: the position stops moving near the length. */
        const double position = Strevo_ChannelGetPosition(channel, STREVO_MODE_MILLISECONDS);
        if (position != last) {
            last = position;
            lastChange = Now();
        } else if (Now() - lastChange > 1.0 && position + 1000.0 >= length) {
            running = 0;
        }
        if (limit > 0.0 && Now() - start >= limit) running = 0;
        float nearest = 0, farthest = 0, vertical = 0;
        if (Now() - lastMeasure >= 1.0) {
            lastMeasure = Now();
            if (Strevo_ChannelGetStereoDisparity(channel, &nearest, &farthest, &vertical))
                printf("disparity: nearest %.1f, farthest %.1f, vertical %.1f\n", (double)nearest,
                       (double)farthest, (double)vertical);
        }
        float pairOffset = 0, sure = 0;
        if (!syncReported && Strevo_ChannelGetPairOffset(channel, &pairOffset, &sure) && sure > 0) {
            syncReported = 1;
            printf("right camera offset: %.0f ms (confidence %.2f)\n", (double)pairOffset, (double)sure);
        }
        if (automatic && found == STREVO_LAYOUT_UNKNOWN &&
            (found = Strevo_ChannelGetStereoLayout(channel, &source)) != STREVO_LAYOUT_UNKNOWN) {
            printf("stereo layout %d (source %d)\n", found, source);
            ApplyLayout(channel, found, swap);
        }
        Sleep30ms();
    }

    Strevo_StreamFree(channel);
    Strevo_Free();
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return 0;
}
