// The byte searches behind the match cursor, prepared once per pattern: the
// skip-table searches (the scalar twin, the reference every kernel is proved
// against and the path for a CPU without vector instructions) and the SSE2
// and AVX2 kernels beside them. The kernel is chosen on the first scan from
// what the CPU and the operating system support; tests and benchmarks may
// choose one themselves.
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

struct ScanKernelTable;

// The linear-time fallback of the vector kernels for long patterns (see
// two_way.h): the pattern's critical factorisation.
struct TwoWayPlan {
  std::uint32_t split;   // the pattern splits into [0, split) and [split, m)
  std::uint32_t period;  // the period of the pattern, or the shift bound when not periodic
  bool periodic;         // the left part recurs one period on
};

// Everything one search of one pattern needs, fixed once prepared. The
// pattern's bytes must stay unchanged while it is used.
struct PreparedSearch {
  const ScanKernelTable* kernels;  // chosen when prepared
  const std::uint8_t* pattern;     // m >= 1 bytes
  std::uint32_t m;
  bool folded;  // ASCII letters match in either case
  // A source byte x can stand under the pattern's first (last) byte when
  // (x | firstFold) == firstWant: the fold is 0x20 for a letter, 0 else.
  std::uint8_t firstWant;
  std::uint8_t firstFold;
  std::uint8_t lastWant;
  std::uint8_t lastFold;
  TwoWayPlan twoWay;  // vector kernels only
};

// Prepares a search for the m >= 1 byte pattern, exact or folded, with the
// active kernel. For the scalar twin this fills SkipTable (BuildSkipTable or
// BuildFoldedSkipTable), which then must not be rebuilt for another pattern
// while this search is in use; a vector kernel leaves the table alone.
// Allocates nothing.
void PrepareSearch(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                   bool folded);

// The offset, from range, of the leftmost occurrence lying wholly inside the
// n bytes at range, or n when there is none: FindExact or FindFolded's
// answer. Reads only the range and the pattern.
std::uint32_t FindPrepared(const PreparedSearch* search, const std::uint8_t* range,
                           std::uint32_t n);

// The number of hits of a prepared exact one-byte search among the n bytes
// at range (the bytes equal to the pattern's), counted with its kernel
// without finding them one by one.
std::uint32_t CountPreparedByte(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n);
