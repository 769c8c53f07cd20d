// Capture exports. Only their initialisation and argument checks are here so far; the capture work
// completes them (GstDeviceMonitor listing and the capture graph).
#include "api/library_state.h"

using namespace strevo;

extern "C" {

STREVO_API int32_t STREVO_CALL Strevo_CaptureGetDevices(int32_t deviceClass, StrevoDeviceProc,
                                                        uint32_t) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    if (deviceClass != STREVO_DEVICE_AUDIO && deviceClass != STREVO_DEVICE_VIDEO) {
        SetLastError(ErrorParameter);
        return 0;
    }
    SetLastError(ErrorNone);
    return 0;  // not built yet: no device is listed
}

STREVO_API int32_t STREVO_CALL Strevo_CaptureCreate(int32_t, int32_t, uint32_t, uint32_t,
                                                    uint32_t) {
    if (!Library().initialised.load()) {
        SetLastError(ErrorInit);
        return 0;
    }
    return 0;  // not built yet: no capture channel can be made
}

}  // extern "C"
