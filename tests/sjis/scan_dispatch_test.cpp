// The kernel dispatch: the fastest kernel this CPU has unless another is
// selected, the scalar twin there on every CPU, and each kernel's name.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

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
// outside them is the one chosen without a selection: the fastest. A kernel
// this CPU or build lacks is refused and changes nothing; the kernel tests
// leave it out, and this test names it and is skipped.
TEST(ScanDispatch, FastestAvailableUnlessSelected) {
  const std::vector<ScanKernel> available = AvailableKernels();
  EXPECT_EQ(ActiveScanKernel(), available.back());
  std::string missing;
  for (ScanKernel kernel : kScanKernels) {
    const KernelScope scope(kernel);
    EXPECT_EQ(scope.selected(), ScanKernelAvailable(kernel)) << ScanKernelName(kernel);
    EXPECT_EQ(ActiveScanKernel(), scope.selected() ? kernel : available.back())
        << ScanKernelName(kernel);
    if (!scope.selected()) missing += std::string(" ") + ScanKernelName(kernel);
  }
  EXPECT_EQ(ActiveScanKernel(), available.back());
  if (!missing.empty()) GTEST_SKIP() << "not on this CPU or build:" << missing;
}

TEST(ScanDispatch, Names) {
  const char* const kNames[] = {"scalar", "sse2", "avx2", "avx512"};
  ASSERT_EQ(std::size(kNames), std::size(kScanKernels));
  for (std::size_t i = 0; i < std::size(kScanKernels); ++i) {
    EXPECT_STREQ(ScanKernelName(kScanKernels[i]), kNames[i]);
  }
}

}  // namespace
