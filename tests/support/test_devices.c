/* A device provider with test-pattern capture devices (see test_devices.h). */
#include "test_devices.h"

#include <gst/gst.h>
#include <stdlib.h>
#include <string.h>

/* ---- the device ---- */

typedef struct {
    /* The parent instance must stay the first member, because GObject code casts the same pointer
       between GstDevice and StrevoTestDevice. */
    GstDevice parent;
    gchar *factory;     /* element the device is made of */
    gchar *pattern;     /* videotestsrc pattern nick, or NULL for the audio source */
    guint32 foreground; /* ARGB for the solid-colour pattern */
} StrevoTestDevice;

typedef struct {
    GstDeviceClass parent_class;
} StrevoTestDeviceClass;

/* Declared static beforehand so that the function G_DEFINE_TYPE defines keeps internal linkage.
   The macro also declares the init and class_init functions and sets
   strevo_test_device_parent_class, which finalize needs. */
static GType strevo_test_device_get_type(void);
G_DEFINE_TYPE(StrevoTestDevice, strevo_test_device, GST_TYPE_DEVICE)

static GstElement *strevo_test_device_create_element(GstDevice *device, const gchar *name) {
    /* Makes a new source element on each call from the strings stored by make_device; a missing
       factory gives NULL, which is passed on to the caller. */
    StrevoTestDevice *self = (StrevoTestDevice *)device;
    GstElement *element = gst_element_factory_make(self->factory, name);
    if (!element) return NULL;
    /* Behaves like a camera: live, frames at the clock's pace. */
    g_object_set(element, "is-live", TRUE, NULL);
    /* A pattern marks a video device; NULL means audio, whose source has different properties. */
    if (self->pattern) {
        /* The pattern is set from its text nick, so the enum's numeric values are not needed here. */
        gst_util_set_object_arg(G_OBJECT(element), "pattern", self->pattern);
        if (strcmp(self->pattern, "solid-color") == 0)
            g_object_set(element, "foreground-color", self->foreground, NULL);
    } else {
        /* Both values must be doubles: g_object_set reads its variable arguments by property type,
           and an integer literal would be misread. */
        g_object_set(element, "freq", 440.0, "volume", 0.3, NULL);
    }
    return element;
}

/* Frees the two strings copied in make_device; g_free accepts the microphone's NULL pattern.
   Chaining up comes last, since the parent releases the rest of the object. */
static void strevo_test_device_finalize(GObject *object) {
    g_free(((StrevoTestDevice *)object)->factory);
    g_free(((StrevoTestDevice *)object)->pattern);
    G_OBJECT_CLASS(strevo_test_device_parent_class)->finalize(object);
}

static void strevo_test_device_class_init(StrevoTestDeviceClass *klass) {
    GST_DEVICE_CLASS(klass)->create_element = strevo_test_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = strevo_test_device_finalize;
}

static void strevo_test_device_init(StrevoTestDevice *self) { (void)self; }

/* Builds one device. A NULL display_name gives the nameless camera, and a NULL pattern an audio
   source. */
static GstDevice *make_device(const gchar *display_name, const gchar *device_class,
                              const gchar *factory, const gchar *pattern, guint32 foreground) {
    /* Any class other than exactly "Video/Source" gets audio caps. The caps name only the media
       type, leaving format, size and rate open. */
    const gboolean video = strcmp(device_class, "Video/Source") == 0;
    GstCaps *caps = gst_caps_new_empty_simple(video ? "video/x-raw" : "audio/x-raw");
    GstStructure *props = gst_structure_new("strevo-test-device", "device.api", G_TYPE_STRING,
                                            "strevotest", NULL);
    StrevoTestDevice *device = g_object_new(strevo_test_device_get_type(), "display-name",
                                            display_name, "device-class", device_class, "caps",
                                            caps, "properties", props, NULL);
    /* g_object_new does not take over the caps or the structure, so the ones made here are
       released here. */
    gst_caps_unref(caps);
    gst_structure_free(props);
    /* These fields are not GObject properties, so they are filled in after construction.
       g_strdup(NULL) returns NULL, which keeps the audio marker intact. */
    device->factory = g_strdup(factory);
    device->pattern = g_strdup(pattern);
    device->foreground = foreground;
    return GST_DEVICE(device);
}

/* ---- the provider ---- */

typedef struct {
    GstDeviceProvider parent;
} StrevoTestDeviceProvider;

typedef struct {
    GstDeviceProviderClass parent_class;
} StrevoTestDeviceProviderClass;

static GType strevo_test_device_provider_get_type(void);
G_DEFINE_TYPE(StrevoTestDeviceProvider, strevo_test_device_provider, GST_TYPE_DEVICE_PROVIDER)

static gint nameless_forced = -1; /* -1: ask the environment */

/* A forced 0 or 1 wins over the environment: after strevo_test_devices_set_nameless(0) the device
   stays hidden even if the variable contains "nameless". */
static gboolean nameless_wanted(void) {
    gint forced = g_atomic_int_get(&nameless_forced);
    if (forced >= 0) return forced != 0;
    const char *env = getenv("STREVO_TEST_DEVICES");
    return env && strstr(env, "nameless") != NULL;
}

/* Makes new device objects for every probe and reads the nameless setting each time, so a change
   shows in the next probe without registering again. */
static GList *strevo_test_device_provider_probe(GstDeviceProvider *provider) {
    (void)provider;
    GList *devices = NULL;
    devices = g_list_append(devices, make_device("Strevo Test Camera A", "Video/Source",
                                                 "videotestsrc", "smpte", 0));
    if (nameless_wanted())
        devices = g_list_append(devices, make_device(NULL, "Video/Source", "videotestsrc",
                                                     "ball", 0));
    /* The OR adds full alpha to the RGB constant: 0xFF000000 | 0x2060C0 gives 0xFF2060C0, the ARGB
       form that foreground-color takes. */
    devices = g_list_append(devices,
                            make_device("Strevo Test Camera B", "Video/Source", "videotestsrc",
                                        "solid-color", 0xFF000000u | STREVO_TEST_CAMERA_B_RGB));
    devices = g_list_append(devices, make_device("Strevo Test Microphone", "Audio/Source",
                                                 "audiotestsrc", NULL, 0));
    return devices;
}

static void strevo_test_device_provider_class_init(StrevoTestDeviceProviderClass *klass) {
    GstDeviceProviderClass *dp = GST_DEVICE_PROVIDER_CLASS(klass);
    /* Only probe is set, with no start or stop, so the provider lists devices on request but does
       not watch for changes. */
    dp->probe = strevo_test_device_provider_probe;
    gst_device_provider_class_set_static_metadata(dp, "Strevo test devices", "Source/Video/Audio",
                                                  "Test-pattern capture devices for Kestrivo's tests",
                                                  "Kestrivo");
}

static void strevo_test_device_provider_init(StrevoTestDeviceProvider *self) { (void)self; }

/* Shared by both ways in: plugin is NULL for in-process registration and the loaded plugin when
   GStreamer calls plugin_init. */
static gboolean register_provider(GstPlugin *plugin) {
    return gst_device_provider_register(plugin, "strevotestdeviceprovider", GST_RANK_PRIMARY,
                                        strevo_test_device_provider_get_type());
}

int strevo_test_devices_register(void) {
    static gsize done = 0;
    static gboolean ok = FALSE;
    /* One thread does the registration while others calling at the same time wait for it. The
       outcome is kept, so a failed first try also makes later calls return 0. */
    if (g_once_init_enter(&done)) {
        /* Already there when the plugin was found on GST_PLUGIN_PATH. */
        GstDeviceProviderFactory *existing =
            gst_device_provider_factory_find("strevotestdeviceprovider");
        if (existing) {
            /* The lookup returned a reference of its own, which is dropped because only the
               provider's presence matters. */
            gst_object_unref(existing);
            ok = TRUE;
        } else {
            ok = register_provider(NULL);
        }
        /* Must follow the write to ok, since it releases the waiting threads; the value has to be
           non-zero to count as done. */
        g_once_init_leave(&done, 1);
    }
    return ok ? 1 : 0;
}

/* Folds any non-zero argument to 1, so -1 cannot be restored: after the first call the environment
   is no longer consulted. */
void strevo_test_devices_set_nameless(int on) { g_atomic_int_set(&nameless_forced, on ? 1 : 0); }

#ifdef STREVO_TEST_DEVICES_PLUGIN
/* GST_PLUGIN_DEFINE expands to code that uses PACKAGE, so it must be defined first. */
#define PACKAGE "kestrivo"
static gboolean plugin_init(GstPlugin *plugin) { return register_provider(plugin); }
/* The plugin name has to match the library's file name, libgststrevotestdevices.so, for GStreamer
   to find its entry point. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, strevotestdevices,
                  "Test-pattern capture devices for Kestrivo", plugin_init, "1.0", "unknown",
                  "kestrivo", "Kestrivo")
#endif
