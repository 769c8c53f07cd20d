/* Capture devices for tests: a GStreamer device provider, "strevotestdeviceprovider", offering two
 * video sources and one audio source backed by videotestsrc / audiotestsrc, so tests and the player
 * see devices on a machine without any.
 *
 * Two ways in:
 *  - in-process: strevo_test_devices_register() after gst_init (library strevo_test_devices);
 *  - any program, the unmodified player too: put the folder of libgststrevotestdevices.so on
 *    GST_PLUGIN_PATH.
 *
 * The devices, in probe order:
 *   "Strevo Test Camera A"     Video/Source  videotestsrc pattern=smpte (100% colour bars)
 *   "Strevo Test Camera B"     Video/Source  videotestsrc solid colour 0x2060C0 (r, g, b)
 *   "Strevo Test Microphone"   Audio/Source  audiotestsrc 440 Hz sine
 * and, when STREVO_TEST_DEVICES contains "nameless" (or strevo_test_devices_set_nameless(1)),
 * a third video source without a display name, probed between A and B. */
#ifndef STREVO_TEST_DEVICES_H
#define STREVO_TEST_DEVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the provider with the running GStreamer (once; later calls do nothing). Returns 1 when
 * the provider is available. */
int strevo_test_devices_register(void);

/* Adds (1) or removes (0) the nameless video device for probes made from now on. */
void strevo_test_devices_set_nameless(int on);

/* Colour of Camera B's picture, 0xRRGGBB. */
#define STREVO_TEST_CAMERA_B_RGB 0x2060C0u

#ifdef __cplusplus
}
#endif

#endif
