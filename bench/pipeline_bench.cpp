// Frame pipeline benchmarks, one thread: conversion of 1920x1080 frames against libyuv, every stereo
// mode and view of a 3840x1080 frame against a memcpy of its picture, and the whole per-frame path.
// After the timings it prints each ratio (ours / reference), both measured in this run.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pipeline/color_converter.h"
#include "pipeline/composition_plan.h"
#include "pipeline/kernels.h"
#include "pipeline/layout_detect.h"
#include "pipeline/surface_copy.h"
#include "pipeline/stereo_compositor.h"
#include "test_util.h"

#if STREVO_BENCH_LIBAVFILTER
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}
#endif

namespace strevo {
namespace {

struct Ratio {
    std::string ours, reference;
    double target;
};
std::vector<Ratio> g_ratios;

// Frames start on a cache line, as the converter's buffer and GStreamer's do.
class Aligned {
public:
    explicit Aligned(size_t bytes, uint32_t seed = 0)
        : data_(static_cast<uint8_t *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64))), size_(bytes) {
        test::FillRandom(data_, bytes, seed);
    }
    ~Aligned() { std::free(data_); }
    Aligned(const Aligned &) = delete;
    Aligned &operator=(const Aligned &) = delete;
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *data_;
    size_t size_;
};

// A source frame of one subtype in its packed layout, filled with random bytes.
struct Source {
    Aligned bytes;
    SourceFrame frame;
    Source(Subtype s, int32_t w, int32_t h) : bytes(CColorSpaceConverter::PackedLayout(s, w, h, nullptr, nullptr), 1) {
        CColorSpaceConverter::PackedLayout(s, w, h, bytes.data(), &frame);
    }
};

void Memcpy(benchmark::State &state, size_t bytes) {
    Aligned a(bytes, 2), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

std::string MemcpyName(size_t bytes) { return "memcpy/" + std::to_string(bytes); }

void RegisterMemcpy(size_t bytes) {
    static std::map<size_t, bool> done;
    if (done[bytes]) return;
    done[bytes] = true;
    benchmark::RegisterBenchmark(MemcpyName(bytes).c_str(), Memcpy, bytes);
}

void Convert(benchmark::State &state, Subtype s, int32_t w, int32_t h, SimdLevel level) {
    Source src(s, w, h);
    CColorSpaceConverter conv(w, h, s);
    if (!SetActiveSimdLevel(level)) {
        state.SkipWithError("level not available");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(conv.Convert(src.frame));
    SetActiveSimdLevel(DetectedSimdLevel());
}

using LibyuvFn = std::function<void(const SourceFrame &, uint8_t *, int32_t, int32_t)>;

void Libyuv(benchmark::State &state, Subtype s, int32_t w, int32_t h, LibyuvFn fn) {
    Source src(s, w, h);
    Aligned out(4 * static_cast<size_t>(w) * h);
    for (auto _ : state) {
        fn(src.frame, out.data(), w, h);
        benchmark::DoNotOptimize(out.data());
    }
}

const char *ModeName(int m) {
    static const char *const n[] = {"Flat", "LeftRight", "TopBottom", "TopBottomToSideBySide",
                                    "LeftRightToTopBottom", "PseudoStereo"};
    return n[m];
}
const char *ViewName(int v) {
    static const char *const n[] = {"BlueYellow", "RedCyan", "GreenMagenta", "FirstView", "SecondView",
                                    "WholeFrame"};
    return n[v];
}

void Compose(benchmark::State &state, int mode, int view, int gray, int32_t W, int32_t H, int colours,
             int swap) {
    Aligned frame(4 * static_cast<size_t>(W) * H, 3);
    OwnRendererSettings settings;
    settings.mode = mode;
    settings.view = view;
    settings.grayscale = gray;
    settings.colours = colours;
    settings.swapViews = swap;
    StereoOutputSize(mode, view, W, H, &settings.width, &settings.height);
    CStereoCompositor compositor;
    // Work in place changes the frame, not the amount of work: the frame is not restored.
    for (auto _ : state) benchmark::DoNotOptimize(compositor.ComposeFrame(settings, frame.data(), W, H));
}

// The settings of display output `output` at 1920x1080 for a side-by-side frame shown through
// red/cyan glasses otherwise; crosstalk in percent ghost-busts it.
void DisplaySettings(OwnRendererSettings &settings, int output, float crosstalk) {
    settings.mode = STREVO_MODE_LEFT_RIGHT;
    settings.view = STREVO_VIEW_RED_CYAN;
    settings.displayOutput = output;
    settings.width = 1920;
    settings.height = 1080;
    settings.screenX = 1;  // an odd screen position costs the same as an even one
    settings.crosstalk = crosstalk;
}

// A display output (attribute 14) of a 3840x1080 side-by-side frame composed at 1920x1080, the size
// presented, into memory of its own (as into the presentation's shared memory); crosstalk in percent
// ghost-busts it.
void Display(benchmark::State &state, int output, float crosstalk, SimdLevel level) {
    if (!SetActiveSimdLevel(level)) {
        state.SkipWithError("level not available");
        return;
    }
    constexpr int32_t W = 3840, H = 1080;
    OwnRendererSettings settings;
    DisplaySettings(settings, output, crosstalk);
    Aligned frame(4 * static_cast<size_t>(W) * H, 3), target(4 * static_cast<size_t>(settings.width) * settings.height);
    CStereoCompositor compositor;
    for (auto _ : state) benchmark::DoNotOptimize(compositor.ComposeDisplay(settings, frame.data(), W, H, target.data()));
    SetActiveSimdLevel(DetectedSimdLevel());
}

// Decoded 3840x1080 I420 side-by-side frame -> 32-bit -> blue/yellow anaglyph -> surface with a
// larger pitch. moved: the views moved against each other (parallax 12, vertical shift -6), the
// own renderer's path whenever attributes 15-17 move them: converted whole, moved, then composed.
void WholePath(benchmark::State &state, bool onePass, bool moved) {
    const int32_t W = 3840, H = 1080;
    Source src(Subtype::I420, W, H);
    CColorSpaceConverter conv(W, H, Subtype::I420);
    CStereoCompositor compositor;
    OwnRendererSettings settings;
    settings.mode = STREVO_MODE_LEFT_RIGHT;
    settings.view = STREVO_VIEW_BLUE_YELLOW;
    if (moved) settings.parallax = 12, settings.verticalShift = -6;
    StereoOutputSize(settings.mode, settings.view, W, H, &settings.width, &settings.height);
    const int32_t pitch = settings.width * 4 + 256;
    Aligned surface(static_cast<size_t>(pitch) * settings.height);
    const StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), static_cast<uint32_t>(settings.width),
                                 static_cast<uint32_t>(settings.height), pitch, surface.data()};
    for (auto _ : state) {
        const uint8_t *picture = nullptr;
        if (onePass) {
            picture = compositor.ConvertAndCompose(conv, src.frame, settings);
        } else {
            uint8_t *frame = conv.Convert(src.frame);
            compositor.ShiftViews(settings, frame, W, H);  // nothing when the views stay
            picture = compositor.ComposeFrame(settings, frame, W, H);
        }
        CopyFrameToSurface(1, desc, picture);
        benchmark::DoNotOptimize(surface.data());
    }
}

// The renderer's one entry (CCompositionPlan::Run) for a 3840x1080 I420 side-by-side frame into
// surface memory: the red/cyan anaglyph at its 1920x1080 (moved: parallax 12 and vertical shift -6,
// the views moved while their rows are read), shown smaller in a 960x540 window, or a display
// output of 1920x1080. The same frame without a move is the reference of each.
// twoPass: the frame path before the plan, for the same picture: converted whole, the views moved
// over the whole frame, composed, and the picture copied into the surface memory.
void PlanPath(benchmark::State &state, bool moved, int32_t output, int32_t shownWidth, int32_t shownHeight,
              bool twoPass) {
    const int32_t W = 3840, H = 1080;
    Source src(Subtype::I420, W, H);
    CColorSpaceConverter conv(W, H, Subtype::I420);
    CCompositionPlan plan;
    OwnRendererSettings settings;
    settings.mode = STREVO_MODE_LEFT_RIGHT;
    settings.view = STREVO_VIEW_RED_CYAN;
    settings.displayOutput = output;
    if (moved) settings.parallax = 12, settings.verticalShift = -6;
    if (output != STREVO_DISPLAY_NONE) settings.width = 1920, settings.height = 1080;
    else StereoOutputSize(settings.mode, settings.view, W, H, &settings.width, &settings.height);
    settings.shownWidth = shownWidth, settings.shownHeight = shownHeight;
    Aligned surface(4 * static_cast<size_t>(PresentedWidth(settings)) * PresentedHeight(settings));
    const DecodedFrame frame{src.frame, Subtype::I420, W, H};
    CStereoCompositor compositor;
    const size_t pictureBytes = surface.size();
    for (auto _ : state) {
        if (twoPass) {
            uint8_t *whole = conv.Convert(src.frame);
            compositor.ShiftViews(settings, whole, W, H);
            const uint8_t *picture = compositor.ComposeFrame(settings, whole, W, H);
            if (picture != nullptr) std::memcpy(surface.data(), picture, pictureBytes);
        } else {
            benchmark::DoNotOptimize(plan.Run(settings, SphereView{}, conv, frame, surface.data()));
        }
        benchmark::ClobberMemory();
    }
}

// A display output (attribute 14) of a decoded 3840x1080 I420 side-by-side frame at 1920x1080,
// into surface memory through the renderer's one entry, against the red/cyan anaglyph of the same
// frame through it. wholeFirst: the way it was made before, the whole frame converted into memory
// and the output composed from it.
void DisplayFromDecoded(benchmark::State &state, int32_t output, bool wholeFirst) {
    const int32_t W = 3840, H = 1080;
    Source src(Subtype::I420, W, H);
    CColorSpaceConverter conv(W, H, Subtype::I420);
    CCompositionPlan plan;
    CStereoCompositor compositor;
    OwnRendererSettings settings;
    DisplaySettings(settings, output, 0.0f);
    Aligned surface(4 * static_cast<size_t>(settings.width) * settings.height);
    const DecodedFrame frame{src.frame, Subtype::I420, W, H};
    for (auto _ : state) {
        if (wholeFirst) {
            const uint8_t *whole = conv.Convert(src.frame);
            benchmark::DoNotOptimize(compositor.ComposeDisplay(settings, whole, W, H, surface.data()));
        } else {
            benchmark::DoNotOptimize(plan.Run(settings, SphereView{}, conv, frame, surface.data()));
        }
        benchmark::ClobberMemory();
    }
}

// The per-frame path into a window of windowWidth x windowHeight: a 3840x1080 I420 side-by-side
// frame as a blue/yellow anaglyph. shown: composed at the size the window shows (into the surface
// memory, which the server then only copies); otherwise today's path before it, composed at the
// picture's full 1920x1080 and copied to the surface, the server scaling it.
void ShownPath(benchmark::State &state, int32_t windowWidth, int32_t windowHeight, bool shown) {
    const int32_t W = 3840, H = 1080;
    Source src(Subtype::I420, W, H);
    CColorSpaceConverter conv(W, H, Subtype::I420);
    CStereoCompositor compositor;
    OwnRendererSettings settings;
    settings.mode = STREVO_MODE_LEFT_RIGHT;
    settings.view = STREVO_VIEW_BLUE_YELLOW;
    StereoOutputSize(settings.mode, settings.view, W, H, &settings.width, &settings.height);
    const ShownSize size = ShownPictureSize(settings.mode, settings.view, W, H, windowWidth, windowHeight);
    const int32_t w = shown ? size.width : settings.width, h = shown ? size.height : settings.height;
    Aligned surface(4 * static_cast<size_t>(w) * h);
    const StrevoSurfaceDesc desc{sizeof(StrevoSurfaceDesc), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 4 * w,
                                 surface.data()};
    for (auto _ : state) {
        const uint8_t *picture = shown ? compositor.ConvertAndComposeShown(conv, src.frame, settings, w, h, surface.data())
                                       : compositor.ConvertAndCompose(conv, src.frame, settings);
        if (picture != surface.data()) CopyFrameToSurface(1, desc, picture);
        benchmark::DoNotOptimize(surface.data());
    }
    state.counters["picture_pixels"] = static_cast<double>(w) * h;
}

#if STREVO_BENCH_LIBAVFILTER
// FFmpeg's stereo3d filter in this process on one thread: a 3840x1080 RGB24 side-by-side frame
// through buffer -> stereo3d=sbsl:arcd -> buffersink, the work of one frame per iteration (the
// filter's own output frame included). Its input is RGB24, ours 32-bit pixels: the same pixels.
void FfmpegStereo3d(benchmark::State &state, const char *filter) {
    const int W = 3840, H = 1080;
    AVFilterGraph *graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    AVFilterContext *src = nullptr, *sink = nullptr, *stereo = nullptr;
    const std::string args = "video_size=3840x1080:pix_fmt=" + std::to_string(AV_PIX_FMT_RGB24) +
                             ":time_base=1/25:pixel_aspect=1/1";
    bool ok = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph) >= 0 &&
              avfilter_graph_create_filter(&stereo, avfilter_get_by_name("stereo3d"), "stereo3d", filter, nullptr,
                                           graph) >= 0 &&
              avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0 &&
              avfilter_link(src, 0, stereo, 0) >= 0 && avfilter_link(stereo, 0, sink, 0) >= 0 &&
              avfilter_graph_config(graph, nullptr) >= 0;
    AVFrame *in = av_frame_alloc(), *out = av_frame_alloc();
    in->format = AV_PIX_FMT_RGB24;
    in->width = W;
    in->height = H;
    ok = ok && av_frame_get_buffer(in, 64) >= 0;
    if (!ok) {
        state.SkipWithError("libavfilter graph could not be made");
    } else {
        for (int y = 0; y < H; ++y) test::FillRandom(in->data[0] + static_cast<size_t>(y) * in->linesize[0], 3 * W, y);
        int64_t pts = 0;
        for (auto _ : state) {
            in->pts = pts++;
            if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
                state.SkipWithError("libavfilter refused the frame");
                break;
            }
            if (av_buffersink_get_frame(sink, out) >= 0) {
                benchmark::DoNotOptimize(out->data[0]);
                av_frame_unref(out);
            }
        }
    }
    av_frame_free(&in);
    av_frame_free(&out);
    avfilter_graph_free(&graph);
}
#endif

// The picture analysis of layout finding on one decoded 1080p frame: the thumbnail of its luma
// plane and the verdict, as the streaming thread does it for each analysed picture.
void AnalysePicture(benchmark::State &state) {
    const int32_t W = 1920, H = 1080;
    Aligned luma(static_cast<size_t>(W) * H, 4);
    Thumbnail thumb;
    for (auto _ : state) {
        MakeThumbnail(luma.data(), 1, W, W, H, &thumb);
        benchmark::DoNotOptimize(ClassifyFrame(thumb));
    }
}

void RegisterAll() {
    const int32_t w = 1920, h = 1080;
    const SimdLevel best = DetectedSimdLevel();
    const std::string level = KernelsFor(best)->name;
    struct ConvCase {
        Subtype s;
        const char *name, *yuvName;
        LibyuvFn fn;
    };
    const ConvCase cases[] = {
        {Subtype::I420, "I420", "I420ToARGB",
         [](const SourceFrame &f, uint8_t *o, int32_t x, int32_t y) {
             libyuv::I420ToARGB(f.plane[0], f.stride[0], f.plane[1], f.stride[1], f.plane[2], f.stride[2], o, 4 * x,
                                x, y);
         }},
        {Subtype::NV12, "NV12", "NV12ToARGB",
         [](const SourceFrame &f, uint8_t *o, int32_t x, int32_t y) {
             libyuv::NV12ToARGB(f.plane[0], f.stride[0], f.plane[1], f.stride[1], o, 4 * x, x, y);
         }},
        {Subtype::YUY2, "YUY2", "YUY2ToARGB",
         [](const SourceFrame &f, uint8_t *o, int32_t x, int32_t y) {
             libyuv::YUY2ToARGB(f.plane[0], f.stride[0], o, 4 * x, x, y);
         }},
        {Subtype::RGB24, "RGB24", "RGB24ToARGB",
         [](const SourceFrame &f, uint8_t *o, int32_t x, int32_t y) {
             libyuv::RGB24ToARGB(f.plane[0], f.stride[0], o, 4 * x, x, y);
         }},
        {Subtype::RGB565, "RGB565", "RGB565ToARGB",
         [](const SourceFrame &f, uint8_t *o, int32_t x, int32_t y) {
             libyuv::RGB565ToARGB(f.plane[0], f.stride[0], o, 4 * x, x, y);
         }},
    };
    for (const ConvCase &c : cases) {
        const std::string ours = std::string("convert/") + c.name + "/1920x1080/" + level;
        const std::string ref = std::string("libyuv/") + c.yuvName + "/1920x1080";
        benchmark::RegisterBenchmark(ours.c_str(), Convert, c.s, w, h, best)->Unit(benchmark::kMicrosecond);
        // The other levels, for comparison.
        for (int l = 0; l < static_cast<int>(SimdLevel::Count); ++l) {
            const auto other = static_cast<SimdLevel>(l);
            if (other == best || KernelsFor(other) == nullptr) continue;
            benchmark::RegisterBenchmark(
                (std::string("convert/") + c.name + "/1920x1080/" + KernelsFor(other)->name).c_str(), Convert, c.s,
                w, h, other)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(ref.c_str(), Libyuv, c.s, w, h, c.fn)->Unit(benchmark::kMicrosecond);
        g_ratios.push_back({ours, ref, 1.25});
    }
    for (Subtype s : {Subtype::YV12, Subtype::RGB555})
        benchmark::RegisterBenchmark((std::string("convert/") + (s == Subtype::YV12 ? "YV12" : "RGB555") +
                                      "/1920x1080/" + level)
                                         .c_str(),
                                     Convert, s, w, h, best)
            ->Unit(benchmark::kMicrosecond);

    const int32_t W = 3840, H = 1080;
    for (int mode = 0; mode <= 5; ++mode) {
        for (int view = 0; view <= 5; ++view) {
            for (int gray : {0, 1}) {
                if (gray == 1 && view > 0) continue;  // one grayscale case per mode is enough to see its cost
                int32_t pw = 0, ph = 0;
                StereoOutputSize(mode, view, W, H, &pw, &ph);
                const size_t bytes = 4 * static_cast<size_t>(pw) * ph;
                const std::string name = std::string("compose/3840x1080/") + ModeName(mode) + "/" + ViewName(view) +
                                         (gray ? "/gray" : "");
                benchmark::RegisterBenchmark(name.c_str(), Compose, mode, view, gray, W, H, 0, 0)
                    ->Unit(benchmark::kMicrosecond);
                RegisterMemcpy(bytes);
                const bool mix = view <= 2 && (mode == 1 || mode == 2 || mode == 5);
                g_ratios.push_back({name, MemcpyName(bytes), mix || gray ? 1.5 : 1.2});
            }
        }
    }
    // Dubois anaglyphs: a 3840x1080 side-by-side frame against a memcpy of its 1920x1080 picture
    // (target within 2x) and against FFmpeg's stereo3d on one thread (target a tenth of its time).
    for (int view = 0; view <= 2; ++view) {
        for (int swap : {0, 1}) {
            const std::string name = std::string("dubois/3840x1080/LeftRight/") + ViewName(view) + (swap ? "/swapped" : "");
            benchmark::RegisterBenchmark(name.c_str(), Compose, STREVO_MODE_LEFT_RIGHT, view, 0, W, H, 1, swap)
                ->Unit(benchmark::kMicrosecond);
            RegisterMemcpy(4u * 1920 * 1080);
            g_ratios.push_back({name, MemcpyName(4u * 1920 * 1080), 2.0});
        }
    }
    benchmark::RegisterBenchmark("dubois/3840x1080/LeftRight/RedCyan/gray", Compose, STREVO_MODE_LEFT_RIGHT, 1, 1, W, H,
                                 1, 0)
        ->Unit(benchmark::kMicrosecond);
    g_ratios.push_back({"dubois/3840x1080/LeftRight/RedCyan/gray", MemcpyName(4u * 1920 * 1080), 2.0});
#if STREVO_BENCH_LIBAVFILTER
    benchmark::RegisterBenchmark("ffmpeg/stereo3d/sbsl:arcd/3840x1080/1-thread", FfmpegStereo3d, "in=sbsl:out=arcd")
        ->Unit(benchmark::kMicrosecond);
    g_ratios.push_back({"dubois/3840x1080/LeftRight/RedCyan", "ffmpeg/stereo3d/sbsl:arcd/3840x1080/1-thread", 0.1});
#endif
    // Display outputs: 1920x1080 from a 3840x1080 side-by-side frame, against the red/cyan anaglyph
    // of the same frame (target within 1.2x) and against a memcpy of the 1920x1080 picture.
    for (int output = STREVO_DISPLAY_ROWS; output <= STREVO_DISPLAY_FRAME_PACKING; ++output) {
        const std::string name = std::string("display/3840x1080-to-1920x1080/") + kDisplayOutputs[output].name;
        benchmark::RegisterBenchmark(name.c_str(), Display, output, 0.0f, best)->Unit(benchmark::kMicrosecond);
        g_ratios.push_back({name, "compose/3840x1080/LeftRight/RedCyan", 1.2});
        g_ratios.push_back({name, MemcpyName(4u * 1920 * 1080), 1.5});
        // The other levels, for comparison (their timings only).
        for (int l = 0; l < static_cast<int>(SimdLevel::Count); ++l) {
            const auto other = static_cast<SimdLevel>(l);
            if (other == best || KernelsFor(other) == nullptr) continue;
            benchmark::RegisterBenchmark((name + "/" + KernelsFor(other)->name).c_str(), Display, output, 0.0f, other)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Ghost-busting at 5% against the same output without it: two 1920x1080 views (each output
    // pixel also needs the other view's pixel at its place, and one lookup per colour channel in a
    // 64 KB table).
    for (int output : {STREVO_DISPLAY_ROWS, STREVO_DISPLAY_SIDE_BY_SIDE_HALF, STREVO_DISPLAY_FRAME_PACKING}) {
        const std::string plain = std::string("display/3840x1080-to-1920x1080/") + kDisplayOutputs[output].name;
        const std::string busted = plain + "/crosstalk-5";
        benchmark::RegisterBenchmark(busted.c_str(), Display, output, 5.0f, best)->Unit(benchmark::kMicrosecond);
        g_ratios.push_back({busted, plain, 8.0});
    }
    benchmark::RegisterBenchmark("layout/analyse-picture/1920x1080", AnalysePicture)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("memcpy/luma-1920x1080", Memcpy, size_t{1920} * 1080)->Unit(benchmark::kMicrosecond);
    g_ratios.push_back({"layout/analyse-picture/1920x1080", "memcpy/luma-1920x1080", 1.0});

    for (bool onePass : {true, false}) {
        const std::string name =
            std::string("path/I420-3840x1080/LeftRight-BlueYellow/surface/") + (onePass ? "one-pass" : "two-step");
        benchmark::RegisterBenchmark(name.c_str(), WholePath, onePass, false)->Unit(benchmark::kMicrosecond);
        RegisterMemcpy(4u * 1920 * 1080);
        g_ratios.push_back({name, MemcpyName(4u * 1920 * 1080), 4.0});
    }
    benchmark::RegisterBenchmark("path/I420-3840x1080/LeftRight-BlueYellow/surface/views-moved", WholePath, false, true)
        ->Unit(benchmark::kMicrosecond);
    g_ratios.push_back({"path/I420-3840x1080/LeftRight-BlueYellow/surface/views-moved",
                        "path/I420-3840x1080/LeftRight-BlueYellow/surface/one-pass", 3.0});
    // Parallax against the same frame without it, through the renderer's one entry.
    const struct {
        const char *name;
        int32_t output, shownWidth, shownHeight;
        double target;
    } planPaths[] = {
        {"anaglyph-1920x1080", STREVO_DISPLAY_NONE, 0, 0, 1.15},
        {"anaglyph-shown-960x540", STREVO_DISPLAY_NONE, 960, 540, 1.15},
        {"rows-output-1920x1080", STREVO_DISPLAY_ROWS, 0, 0, 1.15},
    };
    for (const auto &path : planPaths) {
        const std::string still = std::string("plan/I420-3840x1080-sbs/") + path.name + "/still";
        const std::string moved = std::string("plan/I420-3840x1080-sbs/") + path.name + "/views-moved";
        benchmark::RegisterBenchmark(still.c_str(), PlanPath, false, path.output, path.shownWidth, path.shownHeight, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(moved.c_str(), PlanPath, true, path.output, path.shownWidth, path.shownHeight, false)
            ->Unit(benchmark::kMicrosecond);
        g_ratios.push_back({moved, still, path.target});
        if (path.shownWidth == 0) {
            // The same moved picture made the way the frame path made it before the plan.
            const std::string twoPass = moved + "/two-pass";
            benchmark::RegisterBenchmark(twoPass.c_str(), PlanPath, true, path.output, 0, 0, true)
                ->Unit(benchmark::kMicrosecond);
            g_ratios.push_back({moved, twoPass, 1.0});
        }
    }
    // Each display output from the decoded frame, its rows converted as the output reads them,
    // against the red/cyan anaglyph of the same decoded frame (target within 1.2x) and against
    // the whole frame converted first.
    const std::string anaglyphStill = "plan/I420-3840x1080-sbs/anaglyph-1920x1080/still";
    for (int output = STREVO_DISPLAY_ROWS; output <= STREVO_DISPLAY_FRAME_PACKING; ++output) {
        const std::string name = std::string("plan/I420-3840x1080-sbs/display/") + kDisplayOutputs[output].name;
        benchmark::RegisterBenchmark(name.c_str(), DisplayFromDecoded, output, false)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/whole-frame-first").c_str(), DisplayFromDecoded, output, true)
            ->Unit(benchmark::kMicrosecond);
        g_ratios.push_back({name, anaglyphStill, 1.2});
        g_ratios.push_back({name, name + "/whole-frame-first", 1.0});
    }
    // Composed at the size shown: a window of 960x540 and one of 1920x1080 (the picture's own size,
    // which takes today's path), and an odd 1280x720, against today's path into the same window and
    // against a memcpy of the picture the window gets.
    const struct {
        int32_t w, h;
    } windows[] = {{960, 540}, {1280, 720}, {1920, 1080}};
    for (const auto &win : windows) {
        const std::string size = std::to_string(win.w) + "x" + std::to_string(win.h);
        const std::string shown = "shown/I420-3840x1080-sbs-anaglyph/into-" + size + "/composed-at-shown-size";
        const std::string full = "shown/I420-3840x1080-sbs-anaglyph/into-" + size + "/composed-at-full-size";
        benchmark::RegisterBenchmark(shown.c_str(), ShownPath, win.w, win.h, true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(full.c_str(), ShownPath, win.w, win.h, false)->Unit(benchmark::kMicrosecond);
        const size_t bytes = 4u * static_cast<size_t>(std::min(win.w, 1920)) * std::min(win.h, 1080);
        RegisterMemcpy(bytes);
        g_ratios.push_back({shown, full, win.w < 1920 ? 0.5 : 1.05});
        g_ratios.push_back({shown, MemcpyName(bytes), 4.0});
    }
}

// Prints the usual table and remembers each run's CPU time (the machine may be shared) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace strevo

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    strevo::RegisterAll();
    strevo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / reference, same run; %s routines):\n",
                strevo::KernelsFor(strevo::DetectedSimdLevel())->name);
    std::printf("%-62s %-26s %8s %7s\n", "ours", "reference", "ratio", "target");
    for (const auto &r : strevo::g_ratios) {
        const auto a = reporter.times.find(r.ours), b = reporter.times.find(r.reference);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        const double ratio = a->second / b->second;
        std::printf("%-62s %-26s %8.2f %6.2fx%s\n", r.ours.c_str(), r.reference.c_str(), ratio, r.target,
                    ratio <= r.target ? "" : "  (over)");
    }
    const auto analysis = reporter.times.find("layout/analyse-picture/1920x1080");
    if (analysis != reporter.times.end())
        std::printf("\nLayout picture analysis: %.1f us per analysed 1080p frame (budget 1000 us on the streaming "
                    "thread)\n",
                    analysis->second * 1e6);
    benchmark::Shutdown();
    return 0;
}
