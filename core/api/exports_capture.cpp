// Capture exports: listing the capture devices of a class and opening them as a channel.

#include "api/library_state.h"
#include "graph/capture_graph.h"
#include "graph/devices.h"

using namespace strevo;

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_CaptureGetDevices(int32_t deviceClass,
                                                        StrevoDeviceProc callback, uint32_t user) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    const DeviceClassRow *row = FindDeviceClass(deviceClass);
    if (!row) {
        SetLastError(ErrorParameter);
        return 0;
    }
    const DeviceListing listing = EnumerateDevices(*row, callback, user);
    if (!listing.monitorAvailable) {
        SetLastError(ErrorPlatform);
        return 0;
    }
    SetLastError(ErrorNone);
    return listing.count;
}

STREVO_API int32_t STREVO_CALL Strevo_CaptureCreate(int32_t audioDevice, int32_t videoDevice,
                                                    uint32_t, uint32_t, uint32_t flags) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    if (audioDevice == 0 && videoDevice == 0) return 0;
    ChannelRef channel = NewChannelRecord(Library().defaultWindow.load(), flags);
    if (!channel) return 0;
    const bool built = BuildCaptureGraph(*channel, audioDevice, videoDevice);
    // A demanding kind the factory fell back from stays the setting for later channels.
    if (channel->rendererKind != Library().rendererKind.load())
        Library().rendererKind.store(channel->rendererKind);
    if (!built) {
        TeardownChannel(*channel);
        return 0;
    }
    return InsertChannel(channel);
}

}  // extern "C"
