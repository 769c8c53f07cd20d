// Subtitles on the own renderer's frame path: a 1920x1080 I420 frame converted and composed into a
// target picture, then its overlays drawn, with the two lines of text GStreamer's text renderer
// attaches to it as overlay composition meta, against the same frame without the meta, and the
// drawing of the text alone. After the timings it prints the ratios (against the frame without
// text), all measured in this run, and how many times the overlay path took memory from the heap
// after its first frames (it must be none).
// Then what a cue's depth costs once, when subtitles follow the picture's depth: the measure
// around the text and, where nothing can be measured there, in the lower half, against the
// measure of the text's own box alone, over a scene whose lower third is a dim fractal in front of
// the screen; it prints these against the 1920x1080 frame without text, all of the same run.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "pipeline/color_converter.h"
#include "pipeline/disparity.h"
#include "pipeline/letterbox.h"
#include "pipeline/overlay_blend.h"
#include "pipeline/stereo_compositor.h"
#include "pipeline/stereo_layout.h"
#include "renderers/frame_overlays.h"
#include "stereo_pairs.h"

namespace strevo {
namespace {

constexpr const char *kText = "Kestrivo subtitles\nat screen depth";

// Answers the text renderer's allocation query as the own renderer does: overlays are welcome
// as meta, so it attaches the text instead of drawing it into the frame.
GstPadProbeReturn WelcomeOverlayMeta(GstPad *, GstPadProbeInfo *info, gpointer) {
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION)
        gst_query_add_allocation_meta(query, GST_VIDEO_OVERLAY_COMPOSITION_META_API_TYPE, nullptr);
    return GST_PAD_PROBE_OK;
}

// A frame of width x height I420 with text as overlay meta, made by GStreamer's text renderer;
// null when it could not be made.
GstSample *FrameWithText(int width, int height) {
    const std::string description =
        "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=I420,width=" + std::to_string(width) +
        ",height=" + std::to_string(height) +
        " ! textoverlay name=text valignment=bottom halignment=center"
        " ! appsink name=out caps=\"video/x-raw(memory:SystemMemory,meta:GstVideoOverlayComposition);video/x-raw\"";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        if (error) g_error_free(error);
        return nullptr;
    }
    if (error) g_error_free(error);
    GstElement *text = gst_bin_get_by_name(GST_BIN(pipeline), "text");
    g_object_set(text, "text", kText, nullptr);
    gst_object_unref(text);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, WelcomeOverlayMeta, nullptr, nullptr);
    gst_object_unref(pad);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return sample;
}

struct Picture {
    int32_t mode, view, width, height;  // the source frame's
    bool halvesAreViews;                // a side-by-side file shown on a side-by-side display
    const char *name;
};

// One frame per iteration as the own renderer handles it: map, convert and compose into the
// target, draw the overlays into each view the picture shows, unmap.
// What an iteration does: the whole frame path without text, with it, or only the drawing of the
// text into an already composed picture.
enum class Work { NoText, Text, TextOnly };

void FramePath(benchmark::State &state, Picture p, Work work) {
    const bool withText = work != Work::NoText;
    GstSample *sample = FrameWithText(p.width, p.height);
    GstVideoInfo info;
    if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        state.SkipWithError("no frame from the text renderer");
        if (sample) gst_sample_unref(sample);
        return;
    }
    GstBuffer *buffer = gst_buffer_copy_deep(gst_sample_get_buffer(sample));
    if (!withText) {
        GstMeta *meta = reinterpret_cast<GstMeta *>(gst_buffer_get_video_overlay_composition_meta(buffer));
        if (meta) gst_buffer_remove_meta(buffer, meta);
    } else if (!CFrameOverlays::Carries(buffer)) {
        state.SkipWithError("the text renderer attached no overlay");
        gst_buffer_unref(buffer);
        gst_sample_unref(sample);
        return;
    }
    if (GstVideoOverlayCompositionMeta *meta = gst_buffer_get_video_overlay_composition_meta(buffer)) {
        // The text's size, for the report: blending costs only over the text's rectangles.
        int64_t pixels = 0;
        for (guint i = 0; i < gst_video_overlay_composition_n_rectangles(meta->overlay); ++i) {
            guint w = 0, h = 0;
            gst_video_overlay_rectangle_get_render_rectangle(
                gst_video_overlay_composition_get_rectangle(meta->overlay, i), nullptr, nullptr, &w, &h);
            pixels += int64_t{w} * h;
        }
        state.counters["text_pixels"] = static_cast<double>(pixels);
    }
    CColorSpaceConverter converter(p.width, p.height, Subtype::I420);
    CStereoCompositor compositor;
    CFrameOverlays overlays;
    OwnRendererSettings settings;
    settings.mode = p.mode;
    settings.view = p.view;
    StereoOutputSize(settings.mode, settings.view, p.width, p.height, &settings.width, &settings.height);
    std::vector<uint8_t> target(static_cast<size_t>(settings.width) * settings.height * 4);
    const double aspect = PictureDisplayAspect(p.mode, p.view, p.width, p.height, 1.0, ViewSize::Unknown);
    size_t warmAllocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            state.SkipWithError("map failed");
            break;
        }
        SourceFrame source;
        for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&frame) && i < 3; ++i) {
            source.plane[i] = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
            source.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
        }
        const uint8_t *composed = work == Work::TextOnly && frames > 0
                                      ? target.data()
                                      : compositor.ConvertAndCompose(converter, source, settings, target.data());
        if (composed && CFrameOverlays::Carries(buffer)) {
            PixelRect rects[2];
            const int32_t count =
                ShownViewRects(PictureShows(p.mode, p.view, p.halvesAreViews), settings.width, settings.height, rects);
            OverlayRegion regions[2];
            for (int32_t i = 0; i < count; ++i) regions[i] = {rects[i], aspect};
            overlays.Draw(buffer, p.width, p.height, regions, count, const_cast<uint8_t *>(composed),
                          ptrdiff_t{4} * settings.width, settings.width, settings.height);
        }
        gst_video_frame_unmap(&frame);
        benchmark::DoNotOptimize(target.data());
        if (++frames == 3) warmAllocations = overlays.Allocations();
    }
    state.counters["allocations_after_warmup"] =
        static_cast<double>(frames >= 3 ? overlays.Allocations() - warmAllocations : 0);
    gst_buffer_unref(buffer);
    gst_sample_unref(sample);
}

// The views of a side-by-side frame (each w x h): the upper two thirds grain at screen depth, the
// lower third a dim fractal 16 pixels in front; with plainUnderText, the band around the text plain
// grey, so that the lower half is measured too.
struct CueScene {
    int32_t w, h;
    PixelRect text;
    test::Pair pair;
};

const CueScene &CueSceneOf(int32_t w, int32_t h, bool plainUnderText) {
    static std::map<std::tuple<int32_t, int32_t, bool>, CueScene> scenes;
    const auto key = std::make_tuple(w, h, plainUnderText);
    auto it = scenes.find(key);
    if (it != scenes.end()) return it->second;
    const int32_t m = 32, sw = w + 2 * m, sh = h + 2 * m, bandTop = h * 2 / 3;
    const std::vector<uint8_t> grain = test::Scene(sw, sh, 5);
    // The fractal's detailed edge along the band's top, its smooth part under the text.
    const std::vector<uint8_t> fractal = test::Luma(test::SoftFractal(sw, sh, 0.4f, m + h * 3 / 4, 0.06 * sw / 704.0 * 360 / h));
    // Two lines of subtitles: 60% of the width, a tenth of the height near the bottom.
    const PixelRect text{w / 5, h * 83 / 100, w * 4 / 5, h * 93 / 100};
    const PixelRect plain = plainUnderText ? SubtitleDepth::BandAround(text, w, h) : PixelRect{};
    test::Pair p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h), std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x, from = static_cast<size_t>(y + m) * sw + x + m;
            const bool grey = x >= plain.left && x < plain.right && y >= plain.top && y < plain.bottom;
            p.left[at] = grey ? 60 : y < bandTop ? grain[from] : fractal[from];
            p.right[at] = grey ? 60 : y < bandTop ? grain[from] : fractal[from + 16];
        }
    return scenes.emplace(key, CueScene{w, h, text, std::move(p)}).first->second;
}

// Measuring one cue's depth: each iteration is a new cue (measured, as a cue's first frame is).
enum class CueMeasure { TextBoxOnly, AroundTheText, AroundTheTextThenLowerHalf };

void CueDepth(benchmark::State &state, int32_t w, int32_t h, CueMeasure measure) {
    const CueScene &scene = CueSceneOf(w, h, measure == CueMeasure::AroundTheTextThenLowerHalf);
    const ViewPlane left = test::Plane(scene.pair.left, w, h), right = test::Plane(scene.pair.right, w, h);
    DisparityMeter meter;
    SubtitleDepth depth;
    DisparityRange range;
    uint64_t cue = 0;
    int32_t disparity = 0;
    for (auto _ : state) {
        if (measure == CueMeasure::TextBoxOnly) {
            const PixelRect &t = scene.text;
            disparity = meter.MeasureArea(left, right, t.left, t.top, t.right, t.bottom, &range)
                            ? SubtitleDisparity(range.nearest)
                            : 0;
        } else {
            disparity = depth.Disparity(left, right, scene.text, ++cue, 0);
        }
        benchmark::DoNotOptimize(disparity);
    }
    state.counters["text_disparity"] = disparity;
}

const char *const kCueMeasures[] = {"text-box-only", "around-the-text", "around-the-text-then-lower-half"};
const int32_t kCueViews[][2] = {{960, 1080}, {1920, 1080}};

std::string CueName(const int32_t *view, CueMeasure measure) {
    return "cue-depth/" + std::to_string(view[0]) + "x" + std::to_string(view[1]) + "/" +
           kCueMeasures[static_cast<int>(measure)];
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, double> allocations;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            times[r.benchmark_name()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const auto a = r.counters.find("allocations_after_warmup");
            if (a != r.counters.end()) allocations[r.benchmark_name()] = a->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const Picture kPictures[] = {
    {STREVO_MODE_FLAT, 0, 1920, 1080, false, "2D/1920x1080"},
    {STREVO_MODE_LEFT_RIGHT, STREVO_VIEW_RED_CYAN, 3840, 1080, false, "LeftRight/RedCyan/3840x1080"},
    {STREVO_MODE_FLAT, 0, 3840, 1080, true, "SideBySideDisplay/3840x1080"},
};

std::string Name(const Picture &p, Work work) {
    static const char *const kWork[] = {"/no-text", "/two-lines-of-text", "/drawing-the-text-only"};
    return std::string("frame/") + p.name + kWork[static_cast<int>(work)];
}

}  // namespace
}  // namespace strevo

int main(int argc, char **argv) {
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    for (const strevo::Picture &p : strevo::kPictures) {
        for (strevo::Work work : {strevo::Work::NoText, strevo::Work::Text, strevo::Work::TextOnly})
            benchmark::RegisterBenchmark(strevo::Name(p, work).c_str(), strevo::FramePath, p, work)
                ->Unit(benchmark::kMicrosecond);
    }
    for (const int32_t *view : strevo::kCueViews)
        for (strevo::CueMeasure measure : {strevo::CueMeasure::TextBoxOnly, strevo::CueMeasure::AroundTheText,
                                           strevo::CueMeasure::AroundTheTextThenLowerHalf})
            benchmark::RegisterBenchmark(strevo::CueName(view, measure).c_str(), strevo::CueDepth, view[0], view[1],
                                         measure)
                ->Unit(benchmark::kMicrosecond);
    strevo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (with two lines of text / without, same run):\n");
    for (const strevo::Picture &p : strevo::kPictures) {
        const std::string with = strevo::Name(p, strevo::Work::Text), without = strevo::Name(p, strevo::Work::NoText),
                          only = strevo::Name(p, strevo::Work::TextOnly);
        const auto a = reporter.times.find(with), b = reporter.times.find(without), c = reporter.times.find(only);
        if (a == reporter.times.end() || b == reporter.times.end() || c == reporter.times.end() || b->second <= 0)
            continue;
        std::printf("%-34s with text %7.1f us, without %7.1f us: ratio %.2f; drawing the text alone %6.1f us "
                    "(%.2f of the frame without); allocations after warm-up %.0f\n",
                    p.name, a->second * 1e6, b->second * 1e6, a->second / b->second, c->second * 1e6,
                    c->second / b->second, reporter.allocations[with] + reporter.allocations[only]);
    }
    const auto frame = reporter.times.find(strevo::Name(strevo::kPictures[0], strevo::Work::NoText));
    std::printf("\nA cue's depth, measured once per cue (views of side-by-side frames; same run):\n");
    for (const int32_t *view : strevo::kCueViews) {
        const auto old = reporter.times.find(strevo::CueName(view, strevo::CueMeasure::TextBoxOnly));
        if (old == reporter.times.end() || old->second <= 0) continue;
        for (strevo::CueMeasure measure : {strevo::CueMeasure::AroundTheText,
                                           strevo::CueMeasure::AroundTheTextThenLowerHalf}) {
            const auto now = reporter.times.find(strevo::CueName(view, measure));
            if (now == reporter.times.end()) continue;
            std::printf("%4dx%-4d %-32s %7.1f us: %.2f x the text box alone (%7.1f us)", view[0], view[1],
                        strevo::kCueMeasures[static_cast<int>(measure)], now->second * 1e6, now->second / old->second,
                        old->second * 1e6);
            if (frame != reporter.times.end() && frame->second > 0)
                std::printf(", %.2f x a 1920x1080 frame without text", now->second / frame->second);
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
