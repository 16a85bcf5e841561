// The choice of kernel: the scalar twin (the reference every kernel is proved
// against and the path for a CPU without vector instructions) and the SSE2
// and AVX2 kernels beside it. The kernel is chosen on the first prepared
// search from what the CPU and the operating system support; tests and
// benchmarks may choose one themselves.
#pragma once

#include <cstdint>

enum class ScanKernel : std::uint8_t { Scalar, Sse2, Avx2 };

inline constexpr ScanKernel kScanKernels[] = {ScanKernel::Scalar, ScanKernel::Sse2,
                                              ScanKernel::Avx2};

// "scalar", "sse2" or "avx2", for test and benchmark names.
const char* ScanKernelName(ScanKernel kernel);

// True when this CPU (and, for AVX2, the operating system's saving of the
// AVX state) can run the kernel. The scalar twin is always available. Asks
// the CPU once and remembers the answer.
bool ScanKernelAvailable(ScanKernel kernel);

// The kernel the next prepared search uses: the fastest available one unless
// SelectScanKernel chose another.
ScanKernel ActiveScanKernel();

// Makes the kernel the one every later PrepareSearch uses; false, and no
// change, when this CPU cannot run it. A search already prepared keeps its
// kernel.
bool SelectScanKernel(ScanKernel kernel);
