// Strevo.h: the library exports the program binds, reached through one Library object so that a
// test can watch every call on its way to the real libstrevo.
#pragma once

#include <strevo.h>

namespace Strevo {

// The exports Kestrivo uses: the nineteen its menus and transport need, ChannelRepaint, which asks
// Core to draw the last frame again after the window was uncovered while paused, and
// ChannelGetStereoLayout, which tells how a file opened with the "auto" layout holds its views, and
// ChannelHasEnded, which tells that a file played to its end, ChannelGetStereoViewSize,
// ChannelSetAttributes, which sets a view choice's attributes in one turn, ChannelGetNaturalSize,
// which the window's size follows, and ChannelStepFrames for frame steps, and StreamCreatePicture and
// ChannelSetPicture, which show the 3D test pattern through the path a film takes. Each method forwards to the export
// of the same name; a subclass may record a call and forward it through the base method.
class Library {
public:
    virtual ~Library() = default;

    virtual int32_t Init(StrevoWindow window, uint32_t reserved);
    virtual int32_t Free();
    virtual uint32_t SetConfig(uint32_t option, uint32_t value);
    virtual int32_t CaptureGetDevices(int32_t deviceClass, StrevoDeviceProc callback, uint32_t user);
    virtual int32_t StreamCreateFile(const void *name, uint32_t reserved, StrevoWindow window,
                                     uint32_t flags);
    virtual int32_t CaptureCreate(int32_t audioDevice, int32_t videoDevice, uint32_t reserved1,
                                  uint32_t reserved2, uint32_t flags);
    virtual int32_t StreamFree(int32_t handle);
    // Why the last file open failed (STREVO_OPEN_*), and in words.
    virtual int32_t GetLastOpenError(char *text, int32_t size, int32_t *code);
    virtual int32_t ChannelPlay(int32_t handle);
    virtual int32_t ChannelPause(int32_t handle);
    virtual int32_t ChannelGetState(int32_t handle);
    virtual int32_t ChannelHasEnded(int32_t handle);
    virtual double ChannelGetLength(int32_t handle, int32_t mode);
    virtual double ChannelGetPosition(int32_t handle, int32_t mode);
    virtual int32_t ChannelSetPosition(int32_t handle, double position, int32_t mode);
    virtual void ChannelGetInfo(int32_t handle, StrevoChannelInfo *info);
    virtual void ChannelSetWindow(int32_t handle, uint32_t reserved, StrevoWindow window);
    virtual void ChannelSetAttribute(int32_t handle, int32_t attribute, float value);
    // Several attributes in one turn: a view choice shows with one present of the paused picture.
    virtual int32_t ChannelSetAttributes(int32_t handle, const int32_t *attributes, const float *values,
                                         int32_t count);
    // The size the picture shows at 100 %, which a window that fits the video takes.
    virtual int32_t ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height);
    virtual int32_t ChannelStreamsCount(int32_t handle);
    virtual int32_t ChannelGetStream(int32_t handle, int32_t index, StrevoStreamInfo *info);
    virtual int32_t ChannelEnableStream(int32_t handle, int32_t index);
    virtual int32_t ChannelRepaint(int32_t handle, uint32_t reserved, void *deviceContext);
    virtual int32_t ChannelGetStereoLayout(int32_t handle, int32_t *source);
    virtual int32_t ChannelGetStereoViewSize(int32_t handle);
    // The sphere projection Core found for the film (a 360 or 180 degree film shown looked around).
    virtual int32_t ChannelGetProjection(int32_t handle, int32_t *source);
    virtual int32_t ChannelStepFrames(int32_t handle, int32_t frames);
    virtual int32_t ChannelGetShownPicture(int32_t handle, void *buffer, uint32_t bufferSize, int32_t *width,
                                           int32_t *height);
    virtual int32_t StreamCreatePicture(const void *pixels, int32_t width, int32_t height, int32_t pitch,
                                        StrevoWindow window, uint32_t flags);
    virtual int32_t ChannelSetPicture(int32_t handle, const void *pixels, int32_t width, int32_t height,
                                      int32_t pitch);
    // A film from two cameras: the left and the right file opened as one left/right channel, and
    // the right file's offset in use with how sure the soundtracks' measure of it was.
    virtual int32_t StreamCreateFilePair(const void *left, const void *right, uint32_t flags, StrevoWindow window,
                                         uint32_t reserved);
    virtual int32_t ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence);
};

// The binding every player unit calls through.
Library &library();

// Routes the player's calls through `lib` (not owned) from now on; nullptr restores the direct
// binding. Returns the binding that was in use.
Library *setLibrary(Library *lib);

// The x87 control word the program runs with, set while the program's units initialise, before
// any library call: all exceptions masked, 64-bit extended precision, round to nearest.
inline constexpr unsigned short kFpuControlWord = 0x133F;

// The x87 control word in force now (0 where the processor has no x87 unit).
unsigned short fpuControlWord();

}  // namespace Strevo
