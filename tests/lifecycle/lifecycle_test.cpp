// Channels opened and freed many times give back everything they took: after free every GStreamer
// object of the channel is finalized, and descriptors, threads, SysV shared-memory segments and
// resident memory return to where they were after warm-up. Files and a test camera, every kind.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/library_state.h"
#include "channel_helpers.h"
#include "graph/streams.h"
#include "media_fixtures.h"
#include "process_counts.h"
#include "strevo.h"
#include "support/test_devices.h"
#include "test_window.h"

namespace strevo {
namespace {

using test::ProcessCounts;
using test::WaitFor;

enum class Source { File, Camera, Picture, Pair };

struct CycleCase {
    const char *name;
    int32_t kind;
    Source source;
};

void PrintTo(const CycleCase &c, std::ostream *os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<CycleCase> &info) { return info.param.name; }

const CycleCase kCases[] = {
    {"WindowModeFile", STREVO_RENDERER_VMR7_WINDOW, Source::File},
    {"Vmr9WindowModeFile", STREVO_RENDERER_VMR9_WINDOW, Source::File},
    {"Vmr7WindowlessFile", STREVO_RENDERER_VMR7_WINDOWLESS, Source::File},
    {"Vmr9WindowlessFile", STREVO_RENDERER_VMR9_WINDOWLESS, Source::File},
    {"EvrFile", STREVO_RENDERER_EVR, Source::File},
    {"NullFile", STREVO_RENDERER_NULL, Source::File},
    {"OwnFile", STREVO_RENDERER_OWN, Source::File},
    {"NullCamera", STREVO_RENDERER_NULL, Source::Camera},
    {"OwnCamera", STREVO_RENDERER_OWN, Source::Camera},
    {"Vmr7WindowlessCamera", STREVO_RENDERER_VMR7_WINDOWLESS, Source::Camera},
    {"OwnPicture", STREVO_RENDERER_OWN, Source::Picture},
    // Two files as one left/right pair, its offset being measured when it is freed.
    {"OwnPair", STREVO_RENDERER_OWN, Source::Pair},
};

class Lifecycle : public ::testing::TestWithParam<CycleCase> {
protected:
    static void SetUpTestSuite() {
        // GStreamer's leaks tracer follows every object from the start (unless told otherwise).
        setenv("GST_TRACERS", "leaks", 0);
        gst_init(nullptr, nullptr);
        ASSERT_EQ(strevo_test_devices_register(), 1);
        ASSERT_EQ(Strevo_Init(0, 0), 1);
    }
    static void TearDownTestSuite() { Strevo_Free(); }

    void SetUp() override {
        window_ = std::make_unique<test::TestWindow>(320, 240);
        ASSERT_NE(window_->Id(), 0u) << "no X server";
        if (GetParam().source == Source::File || GetParam().source == Source::Pair) {
            clip_ = test::MakeClip(test::AudioVideoClip());
            ASSERT_FALSE(clip_.empty());
        } else if (GetParam().source == Source::Picture) {
            picture_.assign(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0xFF4080C0u);
        } else {
            camera_ = CameraNumber();
            ASSERT_GT(camera_, 0);
        }
    }

    static int32_t CameraNumber() {
        static std::vector<std::string> names;
        names.clear();
        Strevo_CaptureGetDevices(
            STREVO_DEVICE_VIDEO,
            [](const char *name, StrevoGuid, uint32_t) { names.emplace_back(name ? name : ""); }, 0);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == "Strevo Test Camera A") return static_cast<int32_t>(i) + 1;
        return 0;
    }

    // Opens the case's source with its kind, plays it a little and returns the handle (0: failed).
    int32_t Open() {
        Strevo_SetConfig(STREVO_CONFIG_RENDERER, static_cast<uint32_t>(GetParam().kind));
        if (GetParam().source == Source::File)
            return Strevo_StreamCreateFile(clip_.c_str(), 0, window_->Id(), 0);
        if (GetParam().source == Source::Pair)
            return Strevo_StreamCreateFilePair(clip_.c_str(), clip_.c_str(), 0, window_->Id(), 0);
        if (GetParam().source == Source::Picture)
            return Strevo_StreamCreatePicture(picture_.data(), kPictureWidth, kPictureHeight, 4 * kPictureWidth,
                                              window_->Id(), 0);
        return Strevo_CaptureCreate(-1, camera_, 0, 0, 0);
    }
    void Exercise(int32_t h) {
        EXPECT_EQ(Strevo_ChannelPlay(h), 1);
        if (GetParam().source == Source::File || GetParam().source == Source::Pair) {
            EXPECT_EQ(Strevo_ChannelSetPosition(h, 100, STREVO_MODE_MILLISECONDS), 1);
            if (GetParam().source == Source::Pair) {
                Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_OFFSET, 120.0f);
                Strevo_ChannelSetAttribute(h, STREVO_ATTRIB_PAIR_SYNC, 1.0f);
            }
        } else if (GetParam().source == Source::Picture) {
            // A replaced picture: its frame, caps and the old picture's buffer go too.
            EXPECT_EQ(Strevo_ChannelSetPicture(h, picture_.data(), kPictureWidth / 2, kPictureHeight,
                                               4 * kPictureWidth), 1);
        } else {
            Strevo_ChannelSetWindow(h, 0, window_->Id());
            g_usleep(20'000);
        }
    }
    void Cycle(int i) {
        const int32_t h = Open();
        ASSERT_NE(h, 0) << "cycle " << i;
        Exercise(h);
        ASSERT_EQ(Strevo_StreamFree(h), 1);
    }

    static constexpr int32_t kPictureWidth = 320, kPictureHeight = 180;
    std::unique_ptr<test::TestWindow> window_;
    std::string clip_;
    std::vector<uint32_t> picture_;
    int32_t camera_ = 0;
};

// Every object of a channel's pipeline is finalized by the free: the pipeline, its bus, every
// element (the renderer's sink included) and the decoders inside the source bins.
TEST_P(Lifecycle, FreeFinalizesEveryObjectOfThePipeline) {
    Cycle(-1);  // the first open loads plugins and makes process-wide objects
    const int32_t h = Open();
    ASSERT_NE(h, 0);
    Exercise(h);
    std::vector<std::unique_ptr<GWeakRef, void (*)(GWeakRef *)>> refs;
    std::vector<std::string> names;
    auto watch = [&](gpointer object, const std::string &name) {
        auto *ref = new GWeakRef;
        g_weak_ref_init(ref, object);
        refs.emplace_back(ref, [](GWeakRef *r) {
            g_weak_ref_clear(r);
            delete r;
        });
        names.push_back(name);
    };
    {
        Channel *channel = FindChannel(h).get();  // the registry keeps it
        ASSERT_NE(channel, nullptr);
        GstElement *pipeline = channel->graph->Pipeline();
        watch(pipeline, "pipeline");
        GstBus *bus = gst_element_get_bus(pipeline);
        watch(bus, "bus");
        gst_object_unref(bus);
        WalkElements(GST_BIN(pipeline), [&](int32_t, GstElement *e) {
            watch(e, GST_OBJECT_NAME(e));
            return true;
        });
    }
    ASSERT_GT(refs.size(), 3u);
    ASSERT_EQ(Strevo_StreamFree(h), 1);
    auto alive = [&] {
        std::string names_alive;
        for (size_t i = 0; i < refs.size(); ++i) {
            if (gpointer o = g_weak_ref_get(refs[i].get())) {
                g_object_unref(o);
                names_alive += names[i] + " ";
            }
        }
        return names_alive;
    };
    WaitFor([&] { return alive().empty(); }, 2000);
    EXPECT_EQ(alive(), "") << "objects still alive after free";
}

// Least-squares slope of ys over xs.
double Slope(const std::vector<double> &xs, const std::vector<double> &ys) {
    const double n = static_cast<double>(xs.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0.0 : (n * sxy - sx * sy) / d;
}

// Descriptors, threads and shared-memory segments come back to their count after warm-up, and
// memory does not grow with the cycles. Memory still moves a little from cycle to cycle, so its
// growth is the trend of a sample taken every ten cycles over 200 cycles. Two measures: the heap
// in use (what the C library handed out and did not get back), where a leak of 10 KiB a cycle
// already fails, and resident memory, which also sees what is mapped outside the heap (shared
// segments, driver buffers) but moves with heap fragmentation and the machine's load by a few
// MiB over the run, so it gets 16 MiB (the test runs with the C library's thread-stack cache off
// and one heap arena, see CMakeLists.txt).
TEST_P(Lifecycle, TwoHundredCyclesGiveBackWhatTheyTook) {
#ifdef STREVO_SANITIZED
    // Sanitized code runs ten times slower and AddressSanitizer keeps freed memory in quarantine,
    // resident: such a build counts descriptors, threads and segments over fewer cycles and
    // leaves memory to LeakSanitizer. The plain build measures memory.
    constexpr int kWarmUp = 10, kCycles = 40;
    constexpr bool kMeasureMemory = false;
#else
    constexpr int kWarmUp = 100, kCycles = 200;
    constexpr bool kMeasureMemory = true;
#endif
    // Warm-up: plugins load, GL and X libraries make their per-process state, the C library's
    // caches of thread stacks and heap arenas fill (about a hundred cycles).
    for (int i = 0; i < kWarmUp; ++i) Cycle(i);
    // The X server lets go of the last cycle's segment when it has read our disconnect.
    ProcessCounts before;
    WaitFor([&] {
        before = ProcessCounts::Now();
        return before.segments == 0;
    }, 2000);
    std::vector<double> cycles, resident, heap;
    auto sample = [&](int cycle, const ProcessCounts &counts) {
        cycles.push_back(cycle);
        resident.push_back(static_cast<double>(counts.resident));
        heap.push_back(static_cast<double>(counts.heap));
    };
    for (int i = 0; i < kCycles; ++i) {
        if (i % 10 == 0) sample(i, ProcessCounts::Now());
        Cycle(i);
        if (HasFatalFailure()) return;
    }
    ProcessCounts after;
    // Threads of a stopped pipeline may still be on their way out.
    WaitFor([&] {
        after = ProcessCounts::Now();
        return after.threads <= before.threads && after.descriptors <= before.descriptors &&
               after.segments <= before.segments;
    }, 5000);
    sample(kCycles, after);
    const double residentGrowth = Slope(cycles, resident) * 200;
    const double heapGrowth = Slope(cycles, heap) * 200;
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.segments, before.segments);
    if (kMeasureMemory) {
        EXPECT_LT(heapGrowth, 2 << 20) << "heap " << before.heap << " -> " << after.heap;
        EXPECT_LT(residentGrowth, 16 << 20)
            << "resident " << before.resident << " -> " << after.resident;
    }
    std::printf("[%s] descriptors %d->%d threads %d->%d segments %d->%d heap trend %+lld KiB, "
                "resident trend %+lld KiB (%+lld KiB) per 200 cycles over %d\n",
                GetParam().name, before.descriptors, after.descriptors, before.threads,
                after.threads, before.segments, after.segments,
                static_cast<long long>(heapGrowth / 1024),
                static_cast<long long>(residentGrowth / 1024),
                static_cast<long long>((after.resident - before.resident) / 1024), kCycles);
}

// GStreamer's leaks tracer (GST_TRACERS=leaks, set for this program): after warm-up, no GStreamer object or
// buffer, event, message or caps made during twenty cycles is still alive afterwards.
TEST_P(Lifecycle, LeaksTracerFindsNothingLeftOfTheCycles) {
    GstTracer *tracer = nullptr;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *l = tracers; l; l = l->next) {
        if (g_str_equal(G_OBJECT_TYPE_NAME(l->data), "GstLeaksTracer")) tracer = GST_TRACER(gst_object_ref(l->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    ASSERT_NE(tracer, nullptr) << "GST_TRACERS does not name the leaks tracer";
    for (int i = 0; i < 10; ++i) Cycle(i);
    g_signal_emit_by_name(tracer, "activity-start-tracking");
    for (int i = 0; i < 20; ++i) Cycle(i);
    // Threads of the last pipeline drop their references as they end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    GstStructure *checkpoint = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
    g_signal_emit_by_name(tracer, "activity-stop-tracking");
    ASSERT_NE(checkpoint, nullptr);
    // Created minus removed, counted per address (a freed object's address is used again).
    const GValue *created = gst_structure_get_value(checkpoint, "objects-created-list");
    const GValue *removed = gst_structure_get_value(checkpoint, "objects-removed-list");
    ASSERT_NE(created, nullptr);
    ASSERT_NE(removed, nullptr);
    std::map<std::string, std::pair<int, std::string>> balance;  // address -> (count, type)
    auto tally = [&](const GValue *list, int step) {
        for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
            const GstStructure *o = gst_value_get_structure(gst_value_list_get_value(list, i));
            const gchar *address = gst_structure_get_string(o, "address");
            const gchar *type = gst_structure_get_string(o, "type-name");
            auto &entry = balance[address ? address : "?"];
            entry.first += step;
            if (type && step > 0) entry.second = type;
        }
    };
    tally(created, +1);
    tally(removed, -1);
    std::string alive;
    int checked = 0;
    for (const auto &[address, entry] : balance) {
        ++checked;
        if (entry.first > 0) alive += entry.second + " ";
    }
    EXPECT_GT(checked, 100) << "the tracer saw the cycles' objects";
    EXPECT_EQ(alive, "") << "made during the cycles and still alive";
    gst_structure_free(checkpoint);
    gst_object_unref(tracer);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lifecycle, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace strevo
