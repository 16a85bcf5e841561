// The choice of kernel: made on the first prepared search (never at load
// time: the library does no work until the host calls a method), from CPUID
// and, for AVX2 and AVX-512, XGETBV. SSE2 is asked for on every target, since
// the 32-bit builds assume no SSE2; the scalar twin serves a CPU without it.
//
// An instruction set is added by its adapter file (kernels/, with its
// compile options in sjis/CMakeLists.txt), its value in ScanKernel and
// kScanKernels, one entry in kKernelEntries and one availability check in
// CpuKernels.
#include "sjis/scan_dispatch.h"

#include <cpuid.h>

#include <iterator>

#include "sjis/kernels/kernel_table.h"

namespace {

struct KernelEntry {
  ScanKernel kernel;
  const char* name;
  const ScanKernelTable* table;
};

// In ScanKernel's order, slowest first: the fastest kernel the CPU can run
// is the last of them it can.
constexpr KernelEntry kKernelEntries[] = {
    {ScanKernel::Scalar, "scalar", &kScalarScanKernels},
    {ScanKernel::Sse2, "sse2", &kSse2ScanKernels},
    {ScanKernel::Avx2, "avx2", &kAvx2ScanKernels},
#if defined(QOR_AVX512_KERNEL)
    {ScanKernel::Avx512, "avx512", &kAvx512ScanKernels},
#else
    // Never available in this build: CpuKernels leaves its bit clear.
    {ScanKernel::Avx512, "avx512", &kScalarScanKernels},
#endif
};
static_assert(std::size(kKernelEntries) == std::size(kScanKernels));

constexpr bool EntriesInOrder() {
  for (unsigned i = 0; i < std::size(kKernelEntries); ++i) {
    if (kKernelEntries[i].kernel != kScanKernels[i] ||
        static_cast<unsigned>(kScanKernels[i]) != i) {
      return false;
    }
  }
  return true;
}
static_assert(EntriesInOrder());

// What the CPU can run: bit k set for ScanKernel k. 0 until asked; written
// once by CpuKernels.
unsigned gCpuKernels = 0;

constexpr unsigned Bit(ScanKernel kernel) {
  return 1u << static_cast<unsigned>(kernel);
}

// The register state the operating system saves, XCR0's low half: bits 1
// and 2 for SSE and AVX, 5, 6 and 7 for the AVX-512 opmask registers and the
// upper halves of ZMM0..15 and ZMM16..31. Only asked once OSXSAVE says XGETBV
// is there.
std::uint32_t OsSavedState() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

constexpr std::uint32_t kAvxState = 0x6u;
constexpr std::uint32_t kAvx512State = 0xE6u;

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
        (ebx7 & bit_AVX2) != 0 && (ecx & bit_POPCNT) != 0) {
      const std::uint32_t saved = OsSavedState();
      if ((saved & kAvxState) == kAvxState) kernels |= Bit(ScanKernel::Avx2);
#if defined(QOR_AVX512_KERNEL)
      // AVX-512 F and BW (byte compares into 64-bit masks), beside AVX2,
      // which its file may use too.
      const bool avx512 = (ebx7 & bit_AVX512F) != 0 && (ebx7 & bit_AVX512BW) != 0;
      if (avx512 && (saved & kAvx512State) == kAvx512State) kernels |= Bit(ScanKernel::Avx512);
#endif
    }
  }
  gCpuKernels = kernels;
  return kernels;
}

const KernelEntry* EntryOf(ScanKernel kernel) {
  const unsigned index = static_cast<unsigned>(kernel);
  return index < std::size(kKernelEntries) ? &kKernelEntries[index] : nullptr;
}

}  // namespace

const ScanKernelTable* gActiveKernelTable = nullptr;

const char* ScanKernelName(ScanKernel kernel) {
  const KernelEntry* entry = EntryOf(kernel);
  return entry != nullptr ? entry->name : "?";
}

bool ScanKernelAvailable(ScanKernel kernel) {
  return (CpuKernels() & Bit(kernel)) != 0;
}

const ScanKernelTable* ChooseActiveKernelTable() {
  const unsigned kernels = CpuKernels();
  const ScanKernelTable* fastest = &kScalarScanKernels;
  for (const KernelEntry& entry : kKernelEntries) {
    if ((kernels & Bit(entry.kernel)) != 0) fastest = entry.table;
  }
  gActiveKernelTable = fastest;
  return fastest;
}

ScanKernel ActiveScanKernel() {
  return ActiveKernelTable()->kernel;
}

bool SelectScanKernel(ScanKernel kernel) {
  const KernelEntry* entry = EntryOf(kernel);
  if (entry == nullptr || !ScanKernelAvailable(kernel)) return false;
  gActiveKernelTable = entry->table;
  return true;
}
