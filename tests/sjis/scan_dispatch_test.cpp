// The kernel dispatch: the fastest kernel this CPU has unless another is
// selected, the scalar twin there on every CPU, and each kernel's name.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

TEST(ScanDispatch, ScalarTwinIsAlwaysThere) {
  EXPECT_TRUE(ScanKernelAvailable(ScanKernel::Scalar));
  const KernelScope scope(ScanKernel::Scalar);
  EXPECT_TRUE(scope.selected());
  EXPECT_EQ(ActiveScanKernel(), ScanKernel::Scalar);
}

// Every selection here is put back by its scope, so the kernel active
// outside them is the one chosen without a selection: the fastest.
TEST(ScanDispatch, FastestAvailableUnlessSelected) {
  const std::vector<ScanKernel> available = AvailableKernels();
  EXPECT_EQ(ActiveScanKernel(), available.back());
  for (ScanKernel kernel : available) {
    const KernelScope scope(kernel);
    EXPECT_TRUE(scope.selected()) << ScanKernelName(kernel);
    EXPECT_EQ(ActiveScanKernel(), kernel) << ScanKernelName(kernel);
  }
  EXPECT_EQ(ActiveScanKernel(), available.back());
}

TEST(ScanDispatch, Names) {
  const char* const kNames[] = {"scalar", "sse2", "avx2"};
  ASSERT_EQ(std::size(kNames), std::size(kScanKernels));
  for (std::size_t i = 0; i < std::size(kScanKernels); ++i) {
    EXPECT_STREQ(ScanKernelName(kScanKernels[i]), kNames[i]);
  }
}

}  // namespace
