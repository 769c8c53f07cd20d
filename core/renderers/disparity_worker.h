// The own renderer's disparity measurement: a thread of its own measures a picture now and then,
// so the frame path only hands over a reference to a frame it shows anyway.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "pipeline/disparity.h"

namespace strevo {

class DisparityWorker {
public:
    // At most one picture in this much time is measured.
    static constexpr std::chrono::milliseconds kInterval{250};

    DisparityWorker() = default;
    ~DisparityWorker();  // waits for a measure under way (a few milliseconds) and ends the thread
    DisparityWorker(const DisparityWorker &) = delete;
    DisparityWorker &operator=(const DisparityWorker &) = delete;

    // On the frame path: a frame shown with this mode (1 left/right, 2 top/bottom; other modes
    // are not measured) and views exchanged or not. Takes a reference to buffer when a measure
    // is due and the thread is free; never waits. The thread starts with the first picture.
    void Offer(GstBuffer *buffer, const GstVideoInfo &info, int32_t mode, bool swapViews);
    // The last measure, when one was made since the last Forget.
    bool Latest(DisparityRange *out);
    // What was measured no longer holds (another mode, other views): forgotten, and the next
    // frame is measured.
    void Forget();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    // The picture handed over, waiting for the thread (or being measured: busy_).
    GstBuffer *pending_ = nullptr;
    GstVideoInfo info_{};
    int32_t mode_ = 0;
    bool swap_ = false;
    bool busy_ = false;
    uint64_t generation_ = 0;  // bumped by Forget: a measure under way then is dropped
    // When the next frame may be taken, in steady-clock nanoseconds: frames before it are turned
    // away without the lock, so the frame path pays one clock read between measurements.
    std::atomic<int64_t> nextDue_{0};
    bool measured_ = false;
    DisparityRange latest_{};
    DisparityMeter meter_;  // the thread's own
};

}  // namespace strevo
