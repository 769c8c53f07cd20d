// TestDevices.h: video capture devices for the player tests: an in-process GStreamer device
// provider whose devices are videotestsrc elements.
#pragma once

namespace PlayerFixture {

// Registers the provider (once per process) with two devices, "Kestrivo Test Camera 1" and
// "Kestrivo Test Camera 2", class "Video/Source". Call before the main form is created.
void registerTestCameras();

}  // namespace PlayerFixture
