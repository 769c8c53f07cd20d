// Capture devices of one class, listed and opened through GstDeviceMonitor in the monitor's order,
// so a device's number from the listing opens the same device.
#pragma once

#include <cstdint>

#include <gst/gst.h>

#include "strevo.h"

namespace strevo {

// One row per device class the exports accept.
struct DeviceClassRow {
    int32_t selector;         // the class number callers pass (65638 audio, 65664 video)
    const char *monitorClass; // GstDeviceMonitor class filter
    const char *elementName;  // the device element's name in a capture pipeline
};

// The row of a selector, or null for a class the library does not list.
const DeviceClassRow *FindDeviceClass(int32_t selector);

// Outcome of a listing.
struct DeviceListing {
    bool monitorAvailable = false;  // false: no monitor could be made (nothing was listed)
    int32_t count = 0;              // every device of the class, named or not
};

// Lists the class's devices. For each device with a display name, calls callback (when given) on
// this thread with the name (UTF-8, at most 259 bytes, cut at a character boundary), an all-zero
// class id and user.
DeviceListing EnumerateDevices(const DeviceClassRow &row, StrevoDeviceProc callback,
                               uint32_t user);

// The element of device number (1 = first listed), named row.elementName, with a floating
// reference; null when there is no such device or it cannot make its element.
GstElement *CreateNthDeviceElement(const DeviceClassRow &row, int32_t number);

}  // namespace strevo
