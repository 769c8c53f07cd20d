// Strevo.cpp: the direct binding of the library exports, and the floating-point set-up that goes
// with binding the library.
#include "Strevo.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
// Guards the uses of the control-word macros below, which <fpu_control.h> supplies here; elsewhere
// the set-up does nothing and fpuControlWord() returns 0.
#define KESTRIVO_HAS_X87 1
#else
#define KESTRIVO_HAS_X87 0
#endif

namespace Strevo {

// These methods add no checks and pass results on unchanged, so handling a zero handle or a failed
// call is up to the caller.
int32_t Library::Init(StrevoWindow window, uint32_t reserved) { return Strevo_Init(window, reserved); }
int32_t Library::Free() { return Strevo_Free(); }
uint32_t Library::SetConfig(uint32_t option, uint32_t value) { return Strevo_SetConfig(option, value); }
// The main window passes CaptureDeviceCallback here, which adds one menu item for each device
// reported.
int32_t Library::CaptureGetDevices(int32_t deviceClass, StrevoDeviceProc callback, uint32_t user)
{
    return Strevo_CaptureGetDevices(deviceClass, callback, user);
}
// `name` is untyped because `flags` tells how the text is encoded: CreateFileChannel() passes
// UTF-16 together with STREVO_FLAG_UNICODE. It takes a result of 0 as a failed open and then asks
// GetLastOpenError() for the reason.
int32_t Library::StreamCreateFile(const void *name, uint32_t reserved, StrevoWindow window,
                                  uint32_t flags)
{
    return Strevo_StreamCreateFile(name, reserved, window, flags);
}
// The device menu passes -1 for audio and its item's number for video. AddDeviceItem() counts
// before it stores the number, so the first device is 1.
int32_t Library::CaptureCreate(int32_t audioDevice, int32_t videoDevice, uint32_t reserved1,
                               uint32_t reserved2, uint32_t flags)
{
    return Strevo_CaptureCreate(audioDevice, videoDevice, reserved1, reserved2, flags);
}
int32_t Library::StreamFree(int32_t handle) { return Strevo_StreamFree(handle); }
int32_t Library::GetLastOpenError(char *text, int32_t size, int32_t *code)
{
    return Strevo_GetLastOpenError(text, size, code);
}
int32_t Library::ChannelPlay(int32_t handle) { return Strevo_ChannelPlay(handle); }
int32_t Library::ChannelPause(int32_t handle) { return Strevo_ChannelPause(handle); }
// "Playing" is still reported after the last frame, so the main window also watches for a position
// that stands still near the end.
int32_t Library::ChannelGetState(int32_t handle) { return Strevo_ChannelGetState(handle); }
int32_t Library::ChannelHasEnded(int32_t handle) { return Strevo_ChannelHasEnded(handle); }
double Library::ChannelGetLength(int32_t handle, int32_t mode) { return Strevo_ChannelGetLength(handle, mode); }
double Library::ChannelGetPosition(int32_t handle, int32_t mode)
{
    return Strevo_ChannelGetPosition(handle, mode);
}
// `mode` sets the unit of `position`. SeekTo() uses milliseconds, so 12.3456 s goes out as 12345;
// the bar sends seconds.
int32_t Library::ChannelSetPosition(int32_t handle, double position, int32_t mode)
{
    return Strevo_ChannelSetPosition(handle, position, mode);
}
void Library::ChannelGetInfo(int32_t handle, StrevoChannelInfo *info) { Strevo_ChannelGetInfo(handle, info); }
void Library::ChannelSetWindow(int32_t handle, uint32_t reserved, StrevoWindow window)
{
    Strevo_ChannelSetWindow(handle, reserved, window);
}
// Values travel as float even for modes and switches, so callers cast their whole numbers.
void Library::ChannelSetAttribute(int32_t handle, int32_t attribute, float value)
{
    Strevo_ChannelSetAttribute(handle, attribute, value);
}
int32_t Library::ChannelSetAttributes(int32_t handle, const int32_t *attributes, const float *values,
                                      int32_t count)
{
    return Strevo_ChannelSetAttributes(handle, attributes, values, count);
}
int32_t Library::ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height)
{
    return Strevo_ChannelGetNaturalSize(handle, width, height);
}
int32_t Library::ChannelStreamsCount(int32_t handle) { return Strevo_ChannelStreamsCount(handle); }
// The caller clears info->name beforehand, so a stream without a name is told from a named one; a
// result of 0 makes SetStreamsInfo() skip the entry.
int32_t Library::ChannelGetStream(int32_t handle, int32_t index, StrevoStreamInfo *info)
{
    return Strevo_ChannelGetStream(handle, index, info);
}
int32_t Library::ChannelEnableStream(int32_t handle, int32_t index)
{
    return Strevo_ChannelEnableStream(handle, index);
}

int32_t Library::ChannelRepaint(int32_t handle, uint32_t reserved, void *deviceContext)
{
    return Strevo_ChannelRepaint(handle, reserved, deviceContext);
}

// DetectedLayout() passes nullptr for `source`, as it needs only the layout returned.
int32_t Library::ChannelGetStereoLayout(int32_t handle, int32_t *source)
{
    return Strevo_ChannelGetStereoLayout(handle, source);
}

int32_t Library::ChannelGetStereoViewSize(int32_t handle) { return Strevo_ChannelGetStereoViewSize(handle); }

int32_t Library::ChannelGetProjection(int32_t handle, int32_t *source)
{
    return Strevo_ChannelGetProjection(handle, source);
}

int32_t Library::ChannelStepFrames(int32_t handle, int32_t frames) { return Strevo_ChannelStepFrames(handle, frames); }
int32_t Library::ChannelGetShownPicture(int32_t handle, void *buffer, uint32_t bufferSize, int32_t *width,
                                        int32_t *height)
{
    return Strevo_ChannelGetShownPicture(handle, buffer, bufferSize, width, height);
}

int32_t Library::StreamCreatePicture(const void *pixels, int32_t width, int32_t height, int32_t pitch,
                                     StrevoWindow window, uint32_t flags)
{
    return Strevo_StreamCreatePicture(pixels, width, height, pitch, window, flags);
}
int32_t Library::ChannelSetPicture(int32_t handle, const void *pixels, int32_t width, int32_t height,
                                   int32_t pitch)
{
    return Strevo_ChannelSetPicture(handle, pixels, width, height, pitch);
}

int32_t Library::StreamCreateFilePair(const void *left, const void *right, uint32_t flags, StrevoWindow window,
                                      uint32_t reserved)
{
    return Strevo_StreamCreateFilePair(left, right, flags, window, reserved);
}
int32_t Library::ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence)
{
    return Strevo_ChannelGetPairOffset(handle, offsetMs, confidence);
}

namespace {

// Built at first use, so a call made while other units still initialise finds a complete object.
Library &directBinding()
{
    static Library direct;
    return direct;
}

// Null stands for the direct binding. Being a constant, this value is in place before any
// constructor of a global object runs.
Library *current = nullptr;

// Runs while the program's units initialise, before main() and before any library call. On
// x86-64 the value equals the system's default apart from the obsolete infinity-control bit:
// float and double arithmetic runs on SSE there and is not affected.
struct FpuSetup {
    // The constructor exists for its side effect; the object holds no data.
    FpuSetup()
    {
#if KESTRIVO_HAS_X87
        // The macro loads the control word from memory, hence the local variable.
        fpu_control_t cw = kFpuControlWord;
        _FPU_SETCW(cw);
#endif
    }
} fpuSetup;

}  // namespace

// The choice is made anew at each call. Callers should ask each time, as core() in the main window
// does, because a kept reference would bypass a later setLibrary().
Library &library() { return current ? *current : directBinding(); }

// `lib` must stay alive until another binding replaces it. The result is never null, so handing it
// back to setLibrary() restores what was there before, whether that was the direct binding or
// another watcher.
Library *setLibrary(Library *lib)
{
    // Taken before `current` changes, or the new binding would be returned as the old one.
    Library *previous = &library();
    current = lib;
    return previous;
}

unsigned short fpuControlWord()
{
#if KESTRIVO_HAS_X87
    // Reads the register itself instead of repeating kFpuControlWord, so a change made after
    // start-up shows up here.
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    return static_cast<unsigned short>(cw);
#else
    return 0;
#endif
}

}  // namespace Strevo
