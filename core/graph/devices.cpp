// Capture devices through GstDeviceMonitor: listing in the monitor's order and opening by number.
#include "graph/devices.h"

#include <memory>
#include <string>

#include "base/gst_ref.h"
#include "base/name_buffer.h"

namespace strevo {

namespace {

constexpr DeviceClassRow kDeviceClasses[] = {
    {STREVO_DEVICE_AUDIO, "Audio/Source", "Audio Capture Device"},
    {STREVO_DEVICE_VIDEO, "Video/Source", "Video Capture Device"},
};

// Device names reach callers in a 260-byte buffer: 259 bytes and the terminator.
constexpr size_t kDeviceNameBytes = 259;

// The devices of the class, in the monitor's order (providers by rank, each in its probe order).
// Without a monitor, monitorAvailable stays false.
GList *ListDevices(const DeviceClassRow &row, bool *monitorAvailable) {
    *monitorAvailable = false;
    GstDeviceMonitor *raw = gst_device_monitor_new();
    if (!raw) return nullptr;
    GstRef<GstDeviceMonitor> monitor(raw);  // gst_device_monitor_new gives a non-floating ref
    *monitorAvailable = true;
    // No provider for the class: the class is simply empty.
    if (gst_device_monitor_add_filter(monitor.get(), row.monitorClass, nullptr) == 0)
        return nullptr;
    // Without start(), get_devices probes every provider once, synchronously, on this thread.
    return gst_device_monitor_get_devices(monitor.get());
}

void FreeDevices(GList *devices) { g_list_free_full(devices, gst_object_unref); }

}  // namespace

const DeviceClassRow *FindDeviceClass(int32_t selector) {
    for (const DeviceClassRow &row : kDeviceClasses)
        if (row.selector == selector) return &row;
    return nullptr;
}

DeviceListing EnumerateDevices(const DeviceClassRow &row, StrevoDeviceProc callback,
                               uint32_t user) {
    DeviceListing result;
    GList *devices = ListDevices(row, &result.monitorAvailable);
    for (GList *l = devices; l; l = l->next) {
        ++result.count;  // every device counts, reported or not
        if (!callback) continue;
        std::unique_ptr<gchar, GFreeDeleter> name(gst_device_get_display_name(GST_DEVICE(l->data)));
        // A device without a name (GStreamer gives "" then) is counted but not reported.
        if (!name || !*name.get()) continue;
        const std::string bounded = BoundedName(name.get(), kDeviceNameBytes);
        const StrevoGuid classId{};  // devices here name no class id
        callback(bounded.c_str(), classId, user);
    }
    FreeDevices(devices);
    return result;
}

GstElement *CreateNthDeviceElement(const DeviceClassRow &row, int32_t number) {
    if (number <= 0) return nullptr;
    bool monitorAvailable = false;
    GList *devices = ListDevices(row, &monitorAvailable);
    GstElement *element = nullptr;
    GList *nth = g_list_nth(devices, static_cast<guint>(number - 1));
    if (nth) element = gst_device_create_element(GST_DEVICE(nth->data), row.elementName);
    FreeDevices(devices);
    return element;
}

}  // namespace strevo
