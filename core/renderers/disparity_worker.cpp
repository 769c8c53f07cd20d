/*
 * Measures the disparity between the two views of a frame on a background thread, through a
 * mailbox that holds one picture. Offer puts a buffer reference and its layout in pending_, Run
 * takes them out, measures without the lock and stores the result, and Latest copies that result
 * out. The mailbox and the result are guarded by lock_, and a generation count tells Run whether
 * Forget came in between.
 */
#include "renderers/disparity_worker.h"

#include "renderers/renderer_common.h"
#include "strevo.h"

namespace strevo {

DisparityWorker::~DisparityWorker() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Run checks stopping_ before it takes a picture, so one handed over just before the end is
    // still here, with its reference.
    if (pending_) gst_buffer_unref(pending_);
}

void DisparityWorker::Offer(GstBuffer *buffer, const GstVideoInfo &info, int32_t mode, bool swapViews) {
    if (!buffer || (mode != STREVO_MODE_LEFT_RIGHT && mode != STREVO_MODE_TOP_BOTTOM)) return;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now < nextDue_.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The time is tested again under the lock, since another caller may have taken this turn
        // after the first test.
        if (stopping_ || busy_ || pending_ || now < nextDue_.load(std::memory_order_relaxed)) return;
        nextDue_.store(now + std::chrono::nanoseconds(kInterval).count(), std::memory_order_relaxed);
        pending_ = gst_buffer_ref(buffer);
        info_ = info;
        mode_ = mode;
        swap_ = swapViews;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error &) {
                gst_buffer_unref(pending_);  // no thread: nothing is measured
                pending_ = nullptr;
                return;
            }
        }
    }
    wake_.notify_one();
}

bool DisparityWorker::Latest(DisparityRange *out) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!measured_) return false;
    if (out) *out = latest_;
    return true;
}

void DisparityWorker::Forget() {
    std::lock_guard<std::mutex> guard(lock_);
    measured_ = false;
    ++generation_;
    nextDue_.store(0, std::memory_order_relaxed);
    if (pending_) {
        gst_buffer_unref(pending_);
        pending_ = nullptr;
    }
}

void DisparityWorker::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || pending_; });
        if (stopping_) return;
        GstBuffer *buffer = pending_;
        pending_ = nullptr;
        const GstVideoInfo info = info_;
        const int32_t mode = mode_;
        const bool swap = swap_;
        // Forget may run while the lock is released below: if it raises the generation from 4 to
        // 5, the result measured for 4 is not stored.
        const uint64_t generation = generation_;
        busy_ = true;
        // Mapping and measuring run unlocked, so Offer and Latest need not wait for them; busy_
        // turns new pictures away meanwhile.
        guard.unlock();

        DisparityRange range;
        bool ok = false;
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            ViewPlane left, right;
            ViewPlane whole;
            ok = BrightnessPlane(frame, &whole) && SplitViewPlanes(whole, mode, swap, &left, &right) &&
                 meter_.Measure(left, right, &range);
            gst_video_frame_unmap(&frame);
        }
        gst_buffer_unref(buffer);

        guard.lock();
        busy_ = false;
        if (ok && generation == generation_) {
            latest_ = range;
            measured_ = true;
        }
    }
}

}  // namespace strevo
