// Picks the pipeline's routines once from the CPU's features; tests may switch the level.
#include <atomic>

#include "pipeline/kernels.h"

namespace strevo {

namespace {

bool CpuRuns(SimdLevel level) {
#if defined(STREVO_X86_KERNELS) && STREVO_X86_KERNELS
    // Readies the compiler's CPU feature data, so the queries below also hold when this runs from
    // a static initialiser.
    __builtin_cpu_init();
    switch (level) {
        case SimdLevel::Scalar: return true;
        case SimdLevel::SSE2: return __builtin_cpu_supports("sse2");
        case SimdLevel::AVX2: return __builtin_cpu_supports("avx2");
        case SimdLevel::AVX512:
            // The AVX-512 routines use all three subsets, so a CPU with only some of them has to
            // fall back to a lower level.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
        default: return false;
    }
#else
    return level == SimdLevel::Scalar;
#endif
}

const PipelineKernels *TableOf(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return &kScalarKernels;
#if defined(STREVO_X86_KERNELS) && STREVO_X86_KERNELS
        case SimdLevel::SSE2: return &kSse2Kernels;
        case SimdLevel::AVX2: return &kAvx2Kernels;
        case SimdLevel::AVX512: return &kAvx512Kernels;
#endif
        default: return nullptr;
    }
}

SimdLevel Detect() {
    // Goes from the highest enumerator down, so the first hit is the best level. This needs
    // SimdLevel to stay ordered from weakest to strongest, with Scalar at 0 and Count last.
    for (int32_t l = static_cast<int32_t>(SimdLevel::Count) - 1; l > 0; --l) {
        const auto level = static_cast<SimdLevel>(l);
        if (CpuRuns(level) && TableOf(level) != nullptr) return level;
    }
    return SimdLevel::Scalar;
}

std::atomic<int32_t> &ActiveSlot() {
    // Being a function-local static, the slot starts at the detected level on first use, whichever
    // caller or thread comes first.
    static std::atomic<int32_t> slot{static_cast<int32_t>(DetectedSimdLevel())};
    return slot;
}

}  // namespace

const PipelineKernels *KernelsFor(SimdLevel level) {
    return CpuRuns(level) ? TableOf(level) : nullptr;
}

SimdLevel DetectedSimdLevel() {
    static const SimdLevel detected = Detect();
    return detected;
}

const PipelineKernels &ActiveKernels() {
    // The dereference needs no null check because the slot only receives levels that have a table:
    // Detect and SetActiveSimdLevel both test for one. Relaxed order is enough, as the tables are
    // constants and the level publishes no other data.
    return *TableOf(static_cast<SimdLevel>(ActiveSlot().load(std::memory_order_relaxed)));
}

bool SetActiveSimdLevel(SimdLevel level) {
    // A refused level leaves the active one as it was.
    if (KernelsFor(level) == nullptr) return false;
    ActiveSlot().store(static_cast<int32_t>(level), std::memory_order_relaxed);
    return true;
}

SimdLevel ActiveSimdLevel() {
    return static_cast<SimdLevel>(ActiveSlot().load(std::memory_order_relaxed));
}

}  // namespace strevo
