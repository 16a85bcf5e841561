// The choice of kernel: made on the first prepared search (never at load
// time: the library does no work until the host calls a method), from CPUID
// and, for AVX2, XGETBV. SSE2 is asked for on every target, since the 32-bit
// builds assume no SSE2; the scalar twin serves a CPU without it.
#include <cpuid.h>

#include "sjis/scan_kernel_table.h"
#include "sjis/scan_kernels.h"
#include "sjis/skip_table.h"

namespace {

// What the CPU can run: bit k set for ScanKernel k. 0 until asked; written
// once by CpuKernels.
unsigned gCpuKernels = 0;

// The table every later PrepareSearch uses; null until the first search or
// SelectScanKernel.
const ScanKernelTable* gActiveKernels = nullptr;

constexpr unsigned Bit(ScanKernel kernel) {
  return 1u << static_cast<unsigned>(kernel);
}

// The operating system saves the SSE and AVX register state (XCR0 bits 1, 2).
bool OsSavesAvxState() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0x6u) == 0x6u;
}

unsigned CpuKernels() {
  if (gCpuKernels != 0) return gCpuKernels;
  unsigned kernels = Bit(ScanKernel::Scalar);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid is false when the CPU has no CPUID or no such leaf.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const bool sse2 = (edx & bit_SSE2) != 0;
    const bool osxsave = (ecx & bit_OSXSAVE) != 0;
    const bool avx = (ecx & bit_AVX) != 0;
    if (sse2) kernels |= Bit(ScanKernel::Sse2);
    unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
    if (sse2 && osxsave && avx && __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) &&
        (ebx7 & bit_AVX2) != 0 && (ecx & bit_POPCNT) != 0 && OsSavesAvxState()) {
      kernels |= Bit(ScanKernel::Avx2);
    }
  }
  gCpuKernels = kernels;
  return kernels;
}

const ScanKernelTable* TableOf(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Scalar:
      return &kScalarScanKernels;
    case ScanKernel::Sse2:
      return &kSse2ScanKernels;
    case ScanKernel::Avx2:
      return &kAvx2ScanKernels;
  }
  return &kScalarScanKernels;
}

const ScanKernelTable* ActiveKernels() {
  if (gActiveKernels != nullptr) return gActiveKernels;
  const unsigned kernels = CpuKernels();
  ScanKernel fastest = ScanKernel::Scalar;
  if ((kernels & Bit(ScanKernel::Sse2)) != 0) fastest = ScanKernel::Sse2;
  if ((kernels & Bit(ScanKernel::Avx2)) != 0) fastest = ScanKernel::Avx2;
  gActiveKernels = TableOf(fastest);
  return gActiveKernels;
}

constexpr std::uint8_t LetterFold(std::uint8_t b) {
  return ((b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A)) ? 0x20 : 0x00;
}

}  // namespace

const char* ScanKernelName(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Scalar:
      return "scalar";
    case ScanKernel::Sse2:
      return "sse2";
    case ScanKernel::Avx2:
      return "avx2";
  }
  return "?";
}

bool ScanKernelAvailable(ScanKernel kernel) {
  return (CpuKernels() & Bit(kernel)) != 0;
}

ScanKernel ActiveScanKernel() {
  return ActiveKernels()->kernel;
}

bool SelectScanKernel(ScanKernel kernel) {
  if (!ScanKernelAvailable(kernel)) return false;
  gActiveKernels = TableOf(kernel);
  return true;
}

void PrepareSearchBytes(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                        bool folded) {
  search->kernels = ActiveKernels();
  search->pattern = pattern;
  search->m = m;
  search->folded = folded;
  const std::uint8_t first = pattern[0];
  const std::uint8_t last = pattern[m - 1];
  search->firstFold = folded ? LetterFold(first) : 0;
  search->lastFold = folded ? LetterFold(last) : 0;
  search->firstWant = static_cast<std::uint8_t>(first | search->firstFold);
  search->lastWant = static_cast<std::uint8_t>(last | search->lastFold);
}

void PrepareSearch(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                   bool folded) {
  PrepareSearchBytes(search, pattern, m, folded);
  if (search->kernels->kernel == ScanKernel::Scalar) {
    if (folded) {
      BuildFoldedSkipTable(&search->skip, pattern, m);
    } else {
      BuildSkipTable(&search->skip, pattern, m);
    }
  }
}
