// The choice of kernel: the scalar twin (the reference every kernel is proved
// against and the path for a CPU without vector instructions) and the SSE2,
// AVX2 and (x86_64 only) AVX-512 kernels beside it. The kernel is chosen on the first prepared
// search from what the CPU and the operating system support; tests and
// benchmarks may choose one themselves.
#pragma once

#include <cstdint>

enum class ScanKernel : std::uint8_t { Scalar, Sse2, Avx2, Avx512 };

// Slowest first. Every build lists them all; the 32-bit builds have no
// AVX-512 kernel, which is never available there.
inline constexpr ScanKernel kScanKernels[] = {ScanKernel::Scalar, ScanKernel::Sse2,
                                              ScanKernel::Avx2, ScanKernel::Avx512};

// "scalar", "sse2", "avx2" or "avx512", for test and benchmark names.
const char* ScanKernelName(ScanKernel kernel);

// True when this build has the kernel and this CPU (and, for AVX2 and
// AVX-512, the operating system's saving of their register state) can run
// it. The scalar twin is always available. Asks the CPU once and remembers
// the answer.
bool ScanKernelAvailable(ScanKernel kernel);

// The kernel the next prepared search uses: the fastest available one unless
// SelectScanKernel chose another.
ScanKernel ActiveScanKernel();

// Makes the kernel the one every later PrepareSearch uses; false, and no
// change, when this CPU cannot run it. A search already prepared keeps its
// kernel.
bool SelectScanKernel(ScanKernel kernel);
