// TestDevices.cpp: an in-process device provider with two test cameras.
#include "TestDevices.h"

#include <gst/gst.h>

namespace {

// ---- The device: a videotestsrc showing a live picture -------------------------------------

struct KestrivoTestCamera {
    // GObject casts by address, so the parent instance has to stay the first member. The same
    // pointer then serves as a GstDevice and as this type.
    GstDevice parent;
    int pattern;
};
struct KestrivoTestCameraClass {
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(KestrivoTestCamera, kestrivo_test_camera, GST_TYPE_DEVICE)

GstElement *cameraCreateElement(GstDevice *device, const gchar *name)
{
    auto *camera = reinterpret_cast<KestrivoTestCamera *>(device);
    GstElement *src = gst_element_factory_make("videotestsrc", name);
    // A live source paces its frames by the pipeline clock, as a capture device would, instead of
    // producing them as fast as they are consumed. The nullptr ends the variable argument list.
    if (src)
        g_object_set(src, "is-live", TRUE, "pattern", camera->pattern, nullptr);
    return src;
}

void kestrivo_test_camera_class_init(KestrivoTestCameraClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = cameraCreateElement;
}

// GObject zero-fills a new instance, so pattern is 0 until makeCamera sets it.
void kestrivo_test_camera_init(KestrivoTestCamera *) {}

GstDevice *makeCamera(const char *name, int pattern)
{
    GstCaps *caps = gst_caps_from_string("video/x-raw,width=160,height=120,framerate=25/1");
    auto *device = static_cast<GstDevice *>(g_object_new(kestrivo_test_camera_get_type(), "display-name", name,
                                                         "device-class", "Video/Source", "caps", caps, nullptr));
    // The device took its own reference when the "caps" property was set, so the one from
    // gst_caps_from_string is given back here.
    gst_caps_unref(caps);
    // The pattern is a plain field and not a GObject property, so it can only be set after
    // construction. cameraCreateElement reads it later, when the device is asked for its element.
    reinterpret_cast<KestrivoTestCamera *>(device)->pattern = pattern;
    return device;
}

// ---- The provider ---------------------------------------------------------------------------

struct KestrivoTestCameraProvider {
    GstDeviceProvider parent;
};
struct KestrivoTestCameraProviderClass {
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(KestrivoTestCameraProvider, kestrivo_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

GList *providerProbe(GstDeviceProvider *)
{
    GList *devices = nullptr;
    // A new GstDevice carries a floating reference. Sinking it makes the list the owner, and the
    // caller of probe takes over both the list and its devices.
    devices = g_list_append(devices, gst_object_ref_sink(makeCamera("Kestrivo Test Camera 1", 0)));
    devices = g_list_append(devices, gst_object_ref_sink(makeCamera("Kestrivo Test Camera 2", 18)));
    return devices;
}

void kestrivo_test_camera_provider_class_init(KestrivoTestCameraProviderClass *klass)
{
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    // Only probe is supplied, with no start or stop: the set of cameras is fixed, and each probe
    // builds two new device objects.
    provider->probe = providerProbe;
    gst_device_provider_class_set_static_metadata(provider, "Kestrivo test cameras", "Source/Video",
                                                  "Test cameras backed by videotestsrc", "Kestrivo");
}

void kestrivo_test_camera_provider_init(KestrivoTestCameraProvider *) {}

gboolean pluginInit(GstPlugin *plugin)
{
    return gst_device_provider_register(plugin, "kestrivotestcameras", GST_RANK_PRIMARY,
                                        kestrivo_test_camera_provider_get_type());
}

}  // namespace

namespace PlayerFixture {

void registerTestCameras()
{
    // The initialiser of a function-local static runs once, so repeated calls register nothing
    // twice. GStreamer has to be initialised before a static plugin can be registered, and
    // registering runs pluginInit, which adds the provider.
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "kestrivotestcameras",
                                          "Test cameras of the player tests", pluginInit, "1.0", "LGPL",
                                          "kestrivo", "kestrivo", "https://kestrivo.example.org/") != FALSE;
    }();
    (void)registered;
}

}  // namespace PlayerFixture
