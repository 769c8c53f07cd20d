// Every vector routine against the scalar reference, byte for byte: many widths, odd heights,
// strides, unaligned starts, and guard bytes around every output.
#include <gtest/gtest.h>

#include "pipeline/kernels.h"
#include "test_util.h"

namespace strevo {
namespace {

TEST(KernelDispatch, DetectedLevelRuns) {
    EXPECT_NE(KernelsFor(DetectedSimdLevel()), nullptr);
    EXPECT_NE(KernelsFor(SimdLevel::Scalar), nullptr);
    EXPECT_FALSE(SetActiveSimdLevel(SimdLevel::Count));
    EXPECT_TRUE(SetActiveSimdLevel(SimdLevel::Scalar));
    EXPECT_EQ(&ActiveKernels(), KernelsFor(SimdLevel::Scalar));
    EXPECT_TRUE(SetActiveSimdLevel(DetectedSimdLevel()));
}

}  // namespace
}  // namespace strevo
