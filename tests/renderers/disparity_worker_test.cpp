// The own renderer's measuring thread: frames handed over as GStreamer buffers, side by side or
// top/bottom, in YUV or RGB, are measured off the caller's thread; other modes are not, and a
// forgotten measure is gone until the next picture.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstring>

#include "channel_helpers.h"
#include "renderers/disparity_worker.h"
#include "stereo_pairs.h"

namespace strevo {
namespace {

// A frame of format holding the pair's views side by side (mode 1) or on top of each other
// (mode 2), the views' brightness as luma or as every RGB component.
GstBuffer *StereoFrame(const test::Pair &p, int32_t mode, GstVideoFormat format, GstVideoInfo *info) {
    const int32_t W = mode == 1 ? 2 * p.w : p.w, H = mode == 1 ? p.h : 2 * p.h;
    gst_video_info_set_format(info, format, static_cast<guint>(W), static_cast<guint>(H));
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(info), nullptr);
    GstVideoFrame frame;
    EXPECT_TRUE(gst_video_frame_map(&frame, info, buffer, GST_MAP_WRITE));
    const bool rgb = GST_VIDEO_INFO_IS_RGB(info);
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane)
        std::memset(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane), 128,
                    static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane)) *
                        GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane));
    auto *base = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int32_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), bytes = rgb ? 4 : 1;
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) {
            const uint8_t l = p.left[static_cast<size_t>(y) * p.w + x], r = p.right[static_cast<size_t>(y) * p.w + x];
            uint8_t *at = base + static_cast<ptrdiff_t>(y) * stride + x * bytes;
            uint8_t *second = mode == 1 ? at + p.w * bytes : at + static_cast<ptrdiff_t>(p.h) * stride;
            std::memset(at, l, static_cast<size_t>(bytes));
            std::memset(second, r, static_cast<size_t>(bytes));
        }
    gst_video_frame_unmap(&frame);
    return buffer;
}

test::Pair SamplePair(int32_t w, int32_t h, int32_t disparity, int32_t vertical) {
    const int32_t m = 64, sw = w + 2 * m;
    return test::Cut(test::Scene(sw, h + 2 * m, 21), sw, w, h, m, [&](int32_t) { return disparity; }, vertical);
}

TEST(DisparityWorker, MeasuresFramesOfBothModesOffTheCallersThread) {
    gst_init(nullptr, nullptr);
    struct Case {
        const char *label;
        int32_t mode;
        GstVideoFormat format;
        bool swap;
        float nearest, vertical;
    };
    const Case cases[] = {
        {"side by side, I420", 1, GST_VIDEO_FORMAT_I420, false, -12, 0},
        {"top/bottom, BGRx", 2, GST_VIDEO_FORMAT_BGRx, false, -12, 6},
        {"side by side, views exchanged", 1, GST_VIDEO_FORMAT_NV12, true, 12, -6},
    };
    for (const Case &c : cases) {
        const test::Pair pair = SamplePair(480, 270, -12, c.mode == 1 && !c.swap ? 0 : 6);
        GstVideoInfo info;
        GstBuffer *frame = StereoFrame(pair, c.mode, c.format, &info);
        DisparityWorker worker;
        EXPECT_FALSE(worker.Latest(nullptr)) << c.label;
        worker.Offer(frame, info, c.mode, c.swap);
        DisparityRange r;
        ASSERT_TRUE(test::WaitFor([&] { return worker.Latest(&r); }, 5000)) << c.label;
        EXPECT_NEAR(r.nearest, c.nearest, 1.0) << c.label;
        EXPECT_NEAR(r.farthest, c.nearest, 1.0) << c.label;
        EXPECT_NEAR(r.vertical, c.vertical, 1.0) << c.label;
        worker.Forget();
        EXPECT_FALSE(worker.Latest(&r)) << c.label << ": forgotten";
        gst_buffer_unref(frame);  // the worker keeps its own reference while it measures
    }
}

TEST(DisparityWorker, OtherModesAreLeftAloneAndAFrameGoesWithTheWorker) {
    gst_init(nullptr, nullptr);
    const test::Pair pair = SamplePair(320, 180, 5, 0);
    GstVideoInfo info;
    GstBuffer *frame = StereoFrame(pair, 1, GST_VIDEO_FORMAT_I420, &info);
    {
        DisparityWorker worker;
        for (int32_t mode : {0, 3, 4, 5, -1}) worker.Offer(frame, info, mode, false);
        worker.Offer(nullptr, info, 1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(worker.Latest(nullptr));
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(frame), 1) << "a frame not measured is not kept";
    }
    {
        // A frame handed over as the worker goes is let go with it.
        auto worker = std::make_unique<DisparityWorker>();
        worker->Offer(frame, info, 1, false);
        worker.reset();
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(frame), 1);
    }
    gst_buffer_unref(frame);
}

}  // namespace
}  // namespace strevo
