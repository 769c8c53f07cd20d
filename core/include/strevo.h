/* strevo.h: the public C interface of Core (libstrevo), the Kestrivo media library. */
#ifndef STREVO_H
#define STREVO_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define STREVO_CALL __stdcall
#else
#define STREVO_CALL
#endif

#if defined(_WIN32)
#define STREVO_API __declspec(dllexport)
#elif defined(__GNUC__)
#define STREVO_API __attribute__((visibility("default")))
#else
#define STREVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An X11 window id (for example QWidget::winId() of a native widget). 0 is no window. */
typedef uintptr_t StrevoWindow;

/* A 16-byte class id; devices here name none, so it is all zero. */
typedef struct StrevoGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} StrevoGuid;

/* Filled by Strevo_ChannelGetInfo; 28 bytes. Height comes before width. */
typedef struct StrevoChannelInfo {
    float frameRate;
    int32_t height;
    int32_t width;
    int32_t audioChannels;
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t reserved;
} StrevoChannelInfo;

/* Filled by Strevo_ChannelGetStream. The name stays valid until the next stream query. */
typedef struct StrevoStreamInfo {
    int32_t kind; /* 0 none, 1 video, 2 audio, 3 text and anything else */
    const char *name;
    int32_t index;
    int32_t enabled;
} StrevoStreamInfo;

/* A caller's surface for Strevo_Pointer2DDraw: embed StrevoSurface as the first member of your own
 * surface object. Lock fills desc (whose dwSize the caller of Lock sets); a negative result is a
 * failure. */
typedef struct StrevoSurfaceDesc {
    uint32_t dwSize;    /* sizeof(StrevoSurfaceDesc), set by the caller of Lock */
    uint32_t dwWidth;   /* pixels per row */
    uint32_t dwHeight;  /* rows */
    int32_t lPitch;     /* bytes from one row to the next */
    void *lpSurface;    /* first byte of row 0, or NULL */
} StrevoSurfaceDesc;

typedef struct StrevoSurface StrevoSurface;
struct StrevoSurface {
    int32_t(STREVO_CALL *Lock)(StrevoSurface *self, StrevoSurfaceDesc *desc, uint32_t flags);
    int32_t(STREVO_CALL *Unlock)(StrevoSurface *self);
};

#define STREVO_DDLOCK_WAIT 1u

/* Callbacks. Device, stream and filter callbacks run on the calling thread before the export
 * returns; the frame callback runs on the streaming thread, and its frame is valid only during
 * the call. */
typedef void(STREVO_CALL *StrevoDeviceProc)(const char *name, StrevoGuid classId, uint32_t user);
typedef void(STREVO_CALL *StrevoStreamProc)(int32_t kind, const char *name, int32_t index,
                                            int32_t index2, uint32_t user);
typedef void(STREVO_CALL *StrevoFilterProc)(int32_t zero, const char *name, int32_t hasPages,
                                            int32_t zero2);
typedef void(STREVO_CALL *StrevoFrameProc)(uint8_t *frame, int32_t length, uint32_t r1,
                                           uint32_t r2, uint32_t r3);

/* Last-error values (kept by the library; no export returns them). */
enum {
    STREVO_ERROR_NONE = 0,
    STREVO_ERROR_HANDLE = 1,
    STREVO_ERROR_PLATFORM = 2,
    STREVO_ERROR_INIT = 3,
    STREVO_ERROR_NOT_SEEKABLE = 4,
    STREVO_ERROR_NO_AUDIO = 7,
    STREVO_ERROR_MEMORY = 9,
    STREVO_ERROR_PARAMETER = 11,
    STREVO_ERROR_COM = 13,
    STREVO_ERROR_BUSY = 46 /* another thread kept the channel busy for longer than 8 seconds */
};

/* Options of Strevo_SetConfig. */
enum {
    STREVO_CONFIG_RENDERER = 4096,      /* renderer kind 1..7 */
    STREVO_CONFIG_WINDOW = 4097,        /* default window */
    STREVO_CONFIG_MIXER_STREAMS = 4098  /* mixer inputs 1..15 */
};

/* Renderer kinds. */
enum {
    STREVO_RENDERER_VMR7_WINDOW = 1,
    STREVO_RENDERER_VMR9_WINDOW = 2,
    STREVO_RENDERER_VMR7_WINDOWLESS = 3,
    STREVO_RENDERER_VMR9_WINDOWLESS = 4,
    STREVO_RENDERER_EVR = 5,
    STREVO_RENDERER_NULL = 6,
    STREVO_RENDERER_OWN = 7
};

/* Channel states. */
enum { STREVO_STATE_NONE = 0, STREVO_STATE_PLAYING = 1, STREVO_STATE_PAUSED = 2, STREVO_STATE_STOPPED = 3 };

/* Units of length and position. */
enum { STREVO_MODE_SECONDS = 0, STREVO_MODE_MILLISECONDS = 2, STREVO_MODE_MEDIA_TIME = 3 };

/* Attributes of Strevo_ChannelSetAttribute. */
enum {
    STREVO_ATTRIB_VOLUME = 1,
    STREVO_ATTRIB_BALANCE = 2,
    STREVO_ATTRIB_RATE = 3,
    STREVO_ATTRIB_STEREO_MODE = 5,
    STREVO_ATTRIB_STEREO_VIEW = 7,
    STREVO_ATTRIB_GRAYSCALE = 8,
    /* Anaglyph colours (views 0..2, own renderer): 0 copies colour channels (the default),
     * 1 mixes both views by Dubois's least-squares matrices for amber/blue, red/cyan and
     * green/magenta glasses (equal to FFmpeg's stereo3d aybd, arcd, agmd within 1 per channel).
     * With grayscale (attribute 8) on, both views are grayed before the matrix and no grayscale
     * pass follows: a gray Dubois anaglyph. Kept across mode and view changes. */
    STREVO_ATTRIB_ANAGLYPH_COLOURS = 10,
    /* 1 exchanges the two views of a frame before anything else, in every mode and view (for
     * files stored right view first); 0 is the default. Kept across mode and view changes. */
    STREVO_ATTRIB_SWAP_VIEWS = 11,
    /* 1 keeps the picture's proportions: it is letterboxed into the window with black bars at
     * the views' true aspect (a half-width side-by-side view at the frame's aspect, a full-width
     * one at half of it; top/bottom likewise; pixel aspect from the stream). 0 stretches it over
     * the whole window (the default). Kept across mode and view changes. */
    STREVO_ATTRIB_KEEP_ASPECT = 12,
    /* Subtitles of a file channel, any renderer kind: 0 turns them off (nothing is drawn, and no
     * subtitle stream is reported as enabled), 1 turns them on again (the default); other values
     * are ignored. Enabling a subtitle stream with Strevo_ChannelEnableStream turns them on too.
     * The selected subtitle stream (the first one, until another is enabled) is drawn over the
     * picture; the own renderer draws it into each view it shows, at the same place, so it lies
     * at screen depth: once over an anaglyph or a single view, in both halves of a picture for a
     * 3D display. Subtitle files beside the file with its name (film.srt, film.en.srt for
     * film.mkv; .srt .vtt .ssa .ass .sub) are listed as subtitle streams after the file's own. */
    STREVO_ATTRIB_SUBTITLES = 13,
    /* Display output of the own renderer (kind 7) for modes 1 (left/right) and 2 (top/bottom):
     * the picture a 3D display takes, whatever the view (attribute 7) says. 0 (the default)
     * leaves mode and view to decide; setting 0 again brings them back as they were. Other
     * values are ignored. Kept across mode and view changes; may be given before the first frame.
     *   1 line interleaved: each view scaled to the picture's size (the window, or the letterbox
     *     rectangle of attribute 12); a pixel at root-window position (x, y) shows the left view
     *     where y is even, the right view where it is odd, so the picture follows the screen's
     *     lines wherever the window (or its top-level) lies. Passive polarised monitors.
     *   2 column interleaved: the same by x.
     *   3 checkerboard: the left view where x + y is even. DLP projectors.
     *   4 side by side half, 5 top/bottom half: the left view squeezed into the left (top) half,
     *     the right view into the other, whatever the file's layout. 3D TVs.
     *   6 HDMI 1.4 frame packing: the left view on top, a black band of a view's height / 24
     *     rows, the right view below (1920x2205 for 1080p views, 1280x1470 for 720p).
     * Every output is composed at the size it is presented. Swap (11), grayscale (8, a plain
     * gray of both views), keep aspect (12) and subtitles (13, drawn into each view at the same
     * place) apply; Dubois colours (10) do not. */
    STREVO_ATTRIB_DISPLAY_OUTPUT = 14,
    /* Parallax of the own renderer (kind 7), in pixels of a view: positive moves the two views
     * apart (the left view floor(p / 2) pixels left, the right view the rest right), so the
     * scene recedes behind the screen; negative brings them together, so it comes forward.
     * Clamped to a quarter of a view's width; uncovered edges are black. Applies wherever the
     * picture shows both views (anaglyphs, modes 3 and 4, the display outputs of attribute 14),
     * not to a single view or a flat picture. 0 is the default. Kept across mode and view changes. */
    STREVO_ATTRIB_PARALLAX = 15,
    /* Vertical shift of the own renderer, in pixels of a view: positive moves the right view down
     * against the left (the left up by floor(v / 2), the right down by the rest), for a pair shot
     * with a rig that was not level. Clamped to a quarter of a view's height; applies and is kept
     * like attribute 15. */
    STREVO_ATTRIB_VERTICAL_SHIFT = 16,
    /* 1 aligns the views vertically by themselves: the vertical offset Core measures between them
     * (Strevo_ChannelGetStereoDisparity, modes 1 and 2) is cancelled on top of attribute 16's
     * shift, changed once a second at most and half the way each time, so the picture settles
     * without jumps. 0 (the default) turns it off and drops what it had added. Other values are
     * ignored. Kept across mode and view changes. */
    STREVO_ATTRIB_AUTO_ALIGN = 17,
    /* Subtitle depth of the own renderer: 1 places the text of each subtitle just in front of the
     * nearest thing under and around it: the nearest disparity that several blocks agree on in a
     * band of the left view the text's width (at least a quarter of the view's) and three times
     * its height, centred on the text, where a block needs detail relative to the band's own
     * contrast (so dim and soft pictures count); where nothing there can be measured, the nearest
     * in the view's lower half. The text gets that disparity rounded, less a pixel (so at most 2
     * pixels nearer); screen depth when the nearest lies behind the screen or nothing can be
     * measured in either place. The depth is measured when a cue first
     * shows and kept while it stays, so the text never swims; parallax (15) moves it with the
     * picture. Applies where the picture shows both views (anaglyphs, modes 3 and 4, the display
     * outputs of attribute 14) and to the frames handed to the frame callback of modes 1-4; the
     * text is then drawn into each view before they are composed. 0 (the default) keeps subtitles
     * at screen depth. Other values are ignored. Kept across mode and view changes. */
    STREVO_ATTRIB_SUBTITLE_DEPTH = 18,
    /* Projection of the own renderer (kind 7): how the film maps the sphere it was shot as.
     * 0 flat (the default): the picture as it is. 1 equirectangular, 360 x 180 degrees. 2 half
     * equirectangular, 180 x 180 degrees (VR180). 3 equidistant fisheye of 180 degrees filling
     * each view's square (its circle's rim at the square's sides). Each view (mode 0: the one
     * picture; the other modes: each of the two views as the mode packs them) is remapped to a
     * flat perspective view looking in the direction of attributes 20 and 21 and then composed
     * as without it, so anaglyphs, Dubois colours, swap, grayscale, the display outputs of
     * attribute 14, ghost-busting, parallax and subtitles (at screen depth: attribute 18 does not
     * apply) apply. A view fills its whole area:
     * the window (or, for a display output, the view's place in it); keep aspect (12) does not
     * letterbox it. Where a view looks outside the film (behind a VR180 or fisheye film) it is
     * black. The geometry is that of FFmpeg's v360 filter (inputs e, he, fisheye with
     * ih_fov=iv_fov=180; output flat; yaw and pitch alike). Other values and NaN are ignored.
     * Applied at once (a paused picture follows); kept across mode and view changes; may be given
     * before the first frame. */
    STREVO_ATTRIB_PROJECTION = 19,
    /* Yaw of the view into a sphere, in degrees: positive looks right; it wraps around (370 is
     * 10). 0 (the default) looks at the middle of the film. NaN and infinities are ignored.
     * Applied and kept like attribute 19. */
    STREVO_ATTRIB_YAW = 20,
    /* Pitch of the view into a sphere, in degrees: positive looks up; clamped to +-90. 0 is the
     * default; NaN is ignored. Applied and kept like attribute 19. */
    STREVO_ATTRIB_PITCH = 21,
    /* Horizontal field of view across a view's area, in degrees: 90 by default, clamped to
     * 20..150; the vertical field follows from the area's proportions. NaN is ignored. Applied
     * and kept like attribute 19. */
    STREVO_ATTRIB_FIELD_OF_VIEW = 22,
    /* Channels of Strevo_StreamCreateFilePair. The right file's offset in milliseconds, positive
     * when the right camera started later: at the left file's time t the right file shows its time
     * t - offset. Applied at once, also while paused (the paused picture follows); kept within
     * +-60000; NaN is ignored. 0 by default. Other channels ignore it. */
    STREVO_ATTRIB_PAIR_OFFSET = 23,
    /* Channels of Strevo_StreamCreateFilePair. 1 measures the offset from the two soundtracks (the
     * cross-correlation of their first 30 seconds, within +-10 s) on a thread of Core's own and
     * applies it to attribute 23 when the measure is sure (Strevo_ChannelGetPairOffset tells how
     * sure it was); the call returns at once. 0 leaves the offset as set. Other values and other
     * channels are ignored. */
    STREVO_ATTRIB_PAIR_SYNC = 24,
    /* Crosstalk of the 3D display, in percent, for the display outputs of attribute 14 (own
     * renderer, kind 7): ghost-busting. Every passive monitor, 3D TV and projector leaks a little
     * of each eye's picture into the other, so bright edges show a faint ghost beside them. With
     * a crosstalk c (the value / 100) each view is changed, before the picture is packed, so that
     * once the display adds that leak it is seen as itself: per colour channel, in linear light
     * (sRGB decoded, the result encoded back and rounded),
     *     out = own x (1 - c) + c x (1 - other)
     * where other is the other view's pixel at the same place of its own view, both views as the
     * output scales them (after grayscale, 8). An eye that sees (1 - c) of its own view and c of
     * the other then sees own x (1 - 2c) + c whatever the other view holds: the ghost is gone,
     * and in exchange black is raised to c and the contrast lowered by 2c, the same everywhere,
     * so nothing clips and no edge keeps a halo. Measure c with a pattern of white bars on black
     * in one view and black in the other: the value at which the bars vanish from the second
     * eye. 0 (the default) turns it off and leaves the picture exactly as without it. Values
     * below 0 are taken as 0, above 30 as 30; NaN is ignored. Applied at once (a paused picture
     * follows); kept across mode and view changes; may be given before the first frame. Other
     * pictures (anaglyphs, single views, modes 3 and 4) are not changed. */
    STREVO_ATTRIB_CROSSTALK = 25
};

/* Values of attribute 19. */
enum {
    STREVO_PROJECTION_FLAT = 0,
    STREVO_PROJECTION_EQUIRECTANGULAR = 1,
    STREVO_PROJECTION_HALF_EQUIRECTANGULAR = 2,
    STREVO_PROJECTION_FISHEYE = 3
};

/* Values of attribute 14. */
enum {
    STREVO_DISPLAY_NONE = 0,
    STREVO_DISPLAY_ROWS = 1,
    STREVO_DISPLAY_COLUMNS = 2,
    STREVO_DISPLAY_CHECKERBOARD = 3,
    STREVO_DISPLAY_SIDE_BY_SIDE_HALF = 4,
    STREVO_DISPLAY_TOP_BOTTOM_HALF = 5,
    STREVO_DISPLAY_FRAME_PACKING = 6
};

/* Values of attribute 10. */
enum { STREVO_COLOURS_CHANNEL_COPY = 0, STREVO_COLOURS_DUBOIS = 1 };

/* Stereo layouts that Strevo_ChannelGetStereoLayout finds, and where it found them. */
enum {
    STREVO_LAYOUT_UNKNOWN = -1,           /* not known (yet) */
    STREVO_LAYOUT_FLAT = 0,               /* an ordinary 2D picture */
    STREVO_LAYOUT_SIDE_BY_SIDE_LEFT = 1,  /* side by side, left view first */
    STREVO_LAYOUT_SIDE_BY_SIDE_RIGHT = 2, /* side by side, right view first */
    STREVO_LAYOUT_TOP_BOTTOM_LEFT = 3,    /* top/bottom, left view on top */
    STREVO_LAYOUT_TOP_BOTTOM_RIGHT = 4    /* top/bottom, right view on top */
};
enum {
    STREVO_LAYOUT_SOURCE_NONE = 0,
    STREVO_LAYOUT_SOURCE_METADATA = 1, /* the stream's own stereo metadata */
    STREVO_LAYOUT_SOURCE_NAME = 2,     /* a tag in the file name */
    STREVO_LAYOUT_SOURCE_PICTURE = 3   /* analysis of the first decoded pictures */
};

/* Stereo modes (attribute 5) and views (attribute 7). */
enum {
    STREVO_MODE_FLAT = 0,
    STREVO_MODE_LEFT_RIGHT = 1,
    STREVO_MODE_TOP_BOTTOM = 2,
    STREVO_MODE_TOP_BOTTOM_TO_SIDE_BY_SIDE = 3,
    STREVO_MODE_LEFT_RIGHT_TO_TOP_BOTTOM = 4,
    STREVO_MODE_PSEUDO_STEREO = 5
};
enum {
    STREVO_VIEW_BLUE_YELLOW = 0,
    STREVO_VIEW_RED_CYAN = 1,
    STREVO_VIEW_GREEN_MAGENTA = 2,
    STREVO_VIEW_FIRST = 3,
    STREVO_VIEW_SECOND = 4,
    STREVO_VIEW_WHOLE_FRAME = 5
};

/* Device classes of Strevo_CaptureGetDevices. */
enum { STREVO_DEVICE_AUDIO = 65638, STREVO_DEVICE_VIDEO = 65664 };

/* Flags of Strevo_StreamCreateFile: bit 31 set means the name is UTF-16 (const char16_t*). */
#define STREVO_FLAG_UNICODE 0x80000000u

/* Library */
STREVO_API int32_t STREVO_CALL Strevo_Init(StrevoWindow window, uint32_t reserved);
STREVO_API int32_t STREVO_CALL Strevo_Free(void);
STREVO_API uint32_t STREVO_CALL Strevo_SetConfig(uint32_t option, uint32_t value);

/* Channels */
STREVO_API int32_t STREVO_CALL Strevo_StreamCreateFile(const void *name, uint32_t reserved,
                                                       StrevoWindow window, uint32_t flags);
/* Why the last Strevo_StreamCreateFile that failed on its file failed (Strevo_GetLastOpenError). */
enum {
    STREVO_OPEN_NONE = 0,              /* no open has failed yet */
    STREVO_OPEN_NOT_FOUND = 1,         /* no such file, or not a regular readable file */
    STREVO_OPEN_NOT_MEDIA = 2,         /* no audio or video format recognised in it */
    STREVO_OPEN_NO_VIDEO_DECODER = 3,  /* its video needs a decoder that is not installed */
    STREVO_OPEN_NO_AUDIO_DECODER = 4,  /* its sound (and nothing else) needs a missing decoder */
    STREVO_OPEN_UNPLAYABLE = 5         /* recognised, but damaged, cut short or too slow to start */
};
/* The reason of the last failed file open, process-wide (a later successful open leaves it): code,
 * when not null, receives STREVO_OPEN_*; text, when not null and size > 0, receives the reason in
 * words, UTF-8, cut to size - 1 bytes and always terminated: for a missing decoder GStreamer's name
 * of what it would decode ("H.264 (Main Profile) decoder"), else GStreamer's error message or a
 * short reason. Returns the code. */
STREVO_API int32_t STREVO_CALL Strevo_GetLastOpenError(char *text, int32_t size, int32_t *code);
/* Opens two files filmed by two cameras side by side as one channel: its video is the left file's
 * picture and the right file's side by side, left first, as a left/right 3D file gives them
 * (Strevo_ChannelGetStereoLayout reports STREVO_LAYOUT_SIDE_BY_SIDE_LEFT from metadata), so every
 * mode, view, display output and the frame callback apply. One clock: play, pause, seek, rate and
 * frame steps act on both. The right picture is scaled to the left's size; with other frame rates
 * each left picture is shown with the right one of that moment. The sound is the left file's (the
 * right file's when the left one has none); the right file's audio streams are listed
 * (Strevo_ChannelEnumerateStreams, named "Right - ...") and can be enabled instead, and play in
 * step with the right picture, offset included.
 * The length is the longer file's; a file that ends first keeps its last picture. flags as for
 * Strevo_StreamCreateFile (STREVO_FLAG_UNICODE for both names); reserved is not used (pass 0). Returns the
 * handle, or 0 when either file is missing, unreadable or has no video. Attributes 23 and 24 set
 * and measure the right file's offset. */
STREVO_API int32_t STREVO_CALL Strevo_StreamCreateFilePair(const void *left, const void *right, uint32_t flags,
                                                           StrevoWindow window, uint32_t reserved);
/* A pair channel's offset in use (attribute 23, milliseconds) and how sure the last measure of
 * attribute 24 was: 0 before any measure and while one is under way; when it has ended, 0-1 how
 * alike the two soundtracks were at the offset found (applied above 0.15, left as set below), or -1
 * when it found nothing to compare (a file without sound, or silent). Either pointer may be null.
 * Returns 1, or 0 for channels that are not pairs and bad handles. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence);
STREVO_API int32_t STREVO_CALL Strevo_CaptureGetDevices(int32_t deviceClass,
                                                        StrevoDeviceProc callback, uint32_t user);
STREVO_API int32_t STREVO_CALL Strevo_CaptureCreate(int32_t audioDevice, int32_t videoDevice,
                                                    uint32_t reserved1, uint32_t reserved2,
                                                    uint32_t flags);
STREVO_API int32_t STREVO_CALL Strevo_StreamFree(int32_t handle);
STREVO_API int32_t STREVO_CALL Strevo_ChannelPlay(int32_t handle);
STREVO_API int32_t STREVO_CALL Strevo_ChannelPause(int32_t handle);
STREVO_API int32_t STREVO_CALL Strevo_ChannelStop(int32_t handle);
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetState(int32_t handle);
/* Whether a channel played its media to the end: 1 once every stream of the file has reached its
 * end (the last picture shown, the last sound played), 0 otherwise: while it plays or is paused
 * before the end, after a seek (Strevo_ChannelSetPosition) since the end, for a capture device,
 * which has no end, and for a bad handle. Strevo_ChannelGetState still reports
 * STREVO_STATE_PLAYING at the end; an application polls this to tell "played to its end". */
STREVO_API int32_t STREVO_CALL Strevo_ChannelHasEnded(int32_t handle);
STREVO_API double STREVO_CALL Strevo_ChannelGetLength(int32_t handle, int32_t mode);
STREVO_API double STREVO_CALL Strevo_ChannelGetPosition(int32_t handle, int32_t mode);
STREVO_API int32_t STREVO_CALL Strevo_ChannelSetPosition(int32_t handle, double position,
                                                         int32_t mode);
STREVO_API void STREVO_CALL Strevo_ChannelGetInfo(int32_t handle, StrevoChannelInfo *info);
STREVO_API void STREVO_CALL Strevo_ChannelSetWindow(int32_t handle, uint32_t reserved,
                                                    StrevoWindow window);
STREVO_API void STREVO_CALL Strevo_ChannelResizeWindow(int32_t handle, uint32_t reserved,
                                                       int32_t left, int32_t top, int32_t right,
                                                       int32_t bottom);
STREVO_API int32_t STREVO_CALL Strevo_ChannelRepaint(int32_t handle, uint32_t reserved,
                                                     void *deviceContext);
STREVO_API void STREVO_CALL Strevo_ChannelSetAttribute(int32_t handle, int32_t attribute,
                                                       float value);
/* The most attributes one Strevo_ChannelSetAttributes call takes. */
enum { STREVO_MAX_ATTRIBUTES = 64 };
/* Sets count attributes in one turn: attributes[i] to values[i], in order, each with exactly the
 * meaning of one Strevo_ChannelSetAttribute call (the same clamping, the same values ignored, a
 * mode change that turns grayscale off before a later attribute 8 turns it on again). A kind-7
 * channel shows the result with one present of its last frame at the end, so a paused picture
 * changes once, not once per attribute; frames that arrive meanwhile are shown as always.
 * Returns 1 when every attribute was taken, with the last error 0; count 0 takes nothing and
 * returns 1. Returns 0 for a bad handle; for count < 0, count > STREVO_MAX_ATTRIBUTES, or a null
 * array with count > 0 (last error 11, nothing set); and when an attribute was refused (an
 * unknown attribute, volume or balance without audio, a rate the channel cannot seek with): the
 * attributes after it are still set, and the last error is the first refusal's, as its single
 * call would have left it. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelSetAttributes(int32_t handle, const int32_t *attributes,
                                                           const float *values, int32_t count);

/* Frames */
/* The stereo layout of a channel's video (STREVO_LAYOUT_*), for every renderer kind: first the
 * stream's metadata (Matroska StereoMode, the stereo information of MP4/H.264/HEVC streams), then
 * tags in the file name (SBS, HSBS, Half-SBS, LR, RL, TAB, HTAB, OU, HOU, TB, 3D... between dots,
 * spaces, dashes, underscores or brackets, any case), then the first seconds of pictures (compared
 * half against half; the answer comes while the first second plays, and -1 until then). source,
 * when not null, receives STREVO_LAYOUT_SOURCE_*. A bad handle returns -1 with source 0. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoLayout(int32_t handle, int32_t *source);
/* The sphere projection of a channel's video, the value attribute 19 takes to show it: 0 flat,
 * 1 equirectangular 360 x 180 degrees, 2 half-equirectangular 180 x 180 degrees (VR180). First the
 * container's spherical metadata (Matroska's Video/Projection element, MP4's sv3d box; an
 * equirectangular picture whose bounds keep the middle half of its width is 180), read from the
 * file's header when it opens; then a tag in the file name ("360", "VR360", "180" or "VR180" as a
 * word of its own between dots, spaces, dashes, underscores or brackets, any case); never the
 * picture's proportions alone, so an ordinary 2:1 film stays flat. Cube maps, meshes and other
 * crops of the sphere are reported flat (with source 1: the metadata was read); 3, the fisheye,
 * has no standard marking and is only ever the caller's choice. source, when not null, receives
 * STREVO_LAYOUT_SOURCE_METADATA, _NAME or _NONE. A bad handle returns -1 with source 0. The stereo
 * packing such files state (MP4's st3d, Matroska's StereoMode) is Strevo_ChannelGetStereoLayout's
 * metadata. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetProjection(int32_t handle, int32_t *source);
/* Whether the views of a side-by-side or top/bottom channel are squeezed to half size (full-width
 * side-by-side frames are about twice as wide as a view's aspect): 1 half size, 0 full size,
 * -1 not known (a flat or not yet known layout, a bad handle). */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoViewSize(int32_t handle);
/* How far apart the two views of a channel shown in mode 1 or 2 (renderer kind 7) show the same
 * things, in pixels of a view: disparity is x (or y) of a point in the right view minus x (or y)
 * of the same point in the left view, as shown (after attribute 12's exchange). nearest and
 * farthest are the smallest and largest horizontal disparity of the picture's content (negative
 * lies in front of the screen; a few stray pixels don't move them), vertical the vertical offset
 * of the right view against the left. Measured off the frame path on at most four pictures a
 * second; any pointer may be null. Returns 1 with the last measure, or 0 and fills nothing before
 * the first measure after the mode, the views or the frame size changed, for other modes, other
 * renderer kinds, pictures with too little detail, and bad handles. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStereoDisparity(int32_t handle, float *nearest, float *farthest,
                                                                float *vertical);
STREVO_API int32_t STREVO_CALL Strevo_ChannelSetDDrawCallback(int32_t handle,
                                                              StrevoFrameProc callback,
                                                              uint32_t reserved);
STREVO_API int32_t STREVO_CALL Strevo_Pointer2DDraw(const void *pixels, uint32_t reserved,
                                                    StrevoSurface *surface);

/* Streams and filters */
STREVO_API int32_t STREVO_CALL Strevo_ChannelStreamsCount(int32_t handle);
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetStream(int32_t handle, int32_t index,
                                                       StrevoStreamInfo *info);
STREVO_API int32_t STREVO_CALL Strevo_ChannelEnumerateStreams(int32_t handle,
                                                              StrevoStreamProc callback,
                                                              uint32_t user);
STREVO_API int32_t STREVO_CALL Strevo_ChannelEnableStream(int32_t handle, int32_t index);
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetConnectedFilters(int32_t handle,
                                                                 StrevoFilterProc callback,
                                                                 uint32_t reserved);
STREVO_API void STREVO_CALL Strevo_ShowFilterPropertyPage(int32_t handle, int32_t index,
                                                          StrevoWindow parent);

/* Playback */
/* Pauses the channel and moves it by frames frames: forward (frames > 0) with GStreamer's step
 * event on the video sink, which shows the next decoded frame without a seek; back (frames < 0)
 * with an accurate seek to the earlier frame's time (frame durations from the channel's frame
 * rate), which decodes again from the key frame before it and so costs as much as a seek. The
 * position (Strevo_ChannelGetPosition) follows the frame shown; frames = 0 only pauses. Returns
 * when the frame is shown (within a few seconds). 1 on success; 0 for a bad handle, a channel
 * without video or a known frame rate (backward), or a step GStreamer refused. A step forward
 * past the last frame leaves the last one shown. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelStepFrames(int32_t handle, int32_t frames);

/* The picture a kind-7 channel shows, as composed before it is scaled to the window: the 3D
 * picture of the mode and view (an anaglyph, one view, a re-arrangement) at its full size, or a
 * display output's picture (attribute 14) at the size it is presented, with the views moved by
 * attributes 15-17 and the subtitles drawn in; without the window's black bars. Made again from
 * the last frame shown, so it works while playing and while paused. 32-bit pixels, bytes blue,
 * green, red, unused; rows packed, top row first: width x height x 4 bytes. width and height (any
 * may be null) receive its size. With buffer null only the size is given. Returns 1 when the
 * size was given and the picture, if asked for, copied; 0 for a bad handle, another renderer
 * kind, a channel that has shown no frame yet (or hands its frames to a frame callback), or a
 * buffer smaller than the picture (the size is still given, and the last error is 11, nothing
 * is written). */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetShownPicture(int32_t handle, void *buffer, uint32_t bufferSize,
                                                            int32_t *width, int32_t *height);
/* The size in pixels at which a channel's picture shows at 100 %, for a window that fits the video:
 * for kind 7 the picture of the current mode and view (attributes 5 and 7) or display output (14)
 * as the views are seen: one view, or an anaglyph of two, at a view's own size (views squeezed to
 * half size, as Strevo_ChannelGetStereoViewSize reports them, stretched back); a re-arrangement
 * (modes 3 and 4) or the whole frame at the frame's pixels; a display output over the picture of
 * one view, HDMI frame packing both views one above the other with a band of a view's height / 24
 * between them; widened by the frame's pixel aspect. With the aspect kept (attribute 12), the size
 * takes the shape the picture is letterboxed to, grown on one side so that neither shrinks: a frame
 * of two full 640x360 views re-arranged for a 3D TV (modes 0, 3, 4) shows in one view's 16:9 shape,
 * 1280x720. Other kinds give the frame's size. It follows
 * every attribute at once, so a window fitted after Strevo_ChannelSetAttributes fits the new
 * picture. width and height may be null. Returns 1 with the size; 0 for a bad handle and before
 * the frame's size is known. */
STREVO_API int32_t STREVO_CALL Strevo_ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height);

/* Still pictures */
/* A channel that shows one picture from the application's memory, as a video that repeats it 25
 * times a second: through the configured renderer into window (0: the default window), with the
 * channel's mode, view, display output and the other attributes as for a file; for a test
 * picture, a slide or a still taken from elsewhere. pixels: width x height 32-bit pixels, bytes
 * blue, green, red, unused, rows pitch bytes apart, top row first; copied before the call
 * returns. flags are reserved (0). The channel is made stopped on its picture (shown, as a
 * paused file shows its first frame); Strevo_ChannelPlay, Pause, Stop, GetState, StreamFree,
 * SetAttribute, SetWindow, Repaint and GetShownPicture work as for a file. It has no sound
 * (volume and balance fail with the last error 7), a length of 0 and no position to seek to
 * (Strevo_ChannelSetPosition fails with the last error 4). Returns the channel's handle, from the
 * counter of Strevo_StreamCreateFile, or 0: the last error is 11 for null pixels, a width or
 * height <= 0 or > 16384 or a pitch < 4 x width (checked before anything is made), 3 before
 * Strevo_Init, 9 when no memory could be had for the picture and 2 when it could not be shown. */
STREVO_API int32_t STREVO_CALL Strevo_StreamCreatePicture(const void *pixels, int32_t width, int32_t height,
                                                          int32_t pitch, StrevoWindow window, uint32_t flags);
/* Replaces the picture of a channel made by Strevo_StreamCreatePicture, at any size, with the
 * same checks; returns once the new picture is shown, playing or not (a paused channel's picture
 * follows at once). 1 on success; 0 for bad arguments (last error 11), a bad handle or a channel
 * that is not a picture channel (1), no memory (9) or a picture that did not show within a few
 * seconds (2). */
STREVO_API int32_t STREVO_CALL Strevo_ChannelSetPicture(int32_t handle, const void *pixels, int32_t width,
                                                        int32_t height, int32_t pitch);

#ifdef __cplusplus
}
#endif

#endif /* STREVO_H */
