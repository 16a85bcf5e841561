// The path choice; see scan_path.h. The table there is this function's
// answer; the comments below say why each shape takes its path.
#include "sjis/scan_path.h"

#include "sjis/byte_rules.h"
#include "sjis/kernels/kernel_table.h"
#include "sjis/skip_table.h"

namespace {

// Set by the tests alone (SetScalarTwinTakesBlockPaths).
bool gScalarTwinTakesBlockPaths = false;

// True when the pattern's own characters end with its last byte: its last
// character is no lone lead byte, so a match that begins on a boundary also
// ends on one. (A letter's cases are both no lead byte, so a folded match has
// the pattern's own characters.)
bool EndsOnBoundary(const std::uint8_t* pattern, std::uint32_t m) {
  std::uint32_t lastChar = 0;
  for (std::uint32_t i = 0; i < m; i = StepChar(pattern, m, i)) lastChar = i;
  return lastChar != m - 1 || !LeadByte(pattern[m - 1]);
}

// True when the boundary masks count and locate the pattern's accepted
// matches in modes 1..4: a pattern of one byte, or of two whose matches end
// on a character boundary (one pair, or a second byte that is no lead byte)
// and cannot overlap (two bytes that differ). ‹|›, ‹x›, {81 41} and {81}
// can; a{81} and ‹aa› cannot.
bool MasksServe(const std::uint8_t* p, std::uint32_t m, bool folded) {
  if (m == 1) return true;
  if (m != 2) return false;
  const bool endsOnBoundary = (LeadByte(p[0]) && TrailByte(p[1])) || !LeadByte(p[1]);
  const bool alike = folded ? AsciiUpper(p[0]) == AsciiUpper(p[1]) : p[0] == p[1];
  return endsOnBoundary && !alike;
}

}  // namespace

ScanPath ChooseLongScanPath(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                            MatchMode mode, ScanReach reach) {
  const bool folded = mode >= 2;
  const ScanKernelTable* kernels = ActiveKernelTable();
#if defined(QOR_AVX512_KERNEL)
  // A scan that stops at its first match is mostly over within a few
  // blocks, and AVX-512's candidate blocks cost more to set up than AVX2's:
  // a first-only replacement of 20 to 200 bytes took 1.5 to 1.8 times the
  // lean twin with AVX-512 against 1.3 to 1.4 with AVX2 (qor_call_bench).
  if (reach == ScanReach::kFirstMatch && kernels->kernel == ScanKernel::Avx512) {
    kernels = &kAvx2ScanKernels;
  }
#endif
  PrepareSearchBytesWith(search, pattern, m, folded, kernels);
  if (kernels->kernel == ScanKernel::Scalar) {
    if (folded) {
      BuildFoldedSkipTable(&search->skip, pattern, m);
    } else {
      BuildSkipTable(&search->skip, pattern, m);
    }
    // Its block entries go one position at a time: the skip table is faster.
    if (!gScalarTwinTakesBlockPaths) return ScanPath::kSkipTable;
  }
  // Every hit of a one-byte pattern in mode 0 is a match: the byte count.
  if (mode == 0 && m == 1) return ScanPath::kByteMasks;
  // A scan that stops at its first match takes it hit by hit: the walk's
  // tables would cost more than the blocks it saves.
  const bool mayWalk = reach != ScanReach::kFirstMatch && m <= kernels->walkWidth;
  // The walk counts boundaries from the scan's start across matches, so a
  // match that must begin on a boundary must also end on one.
  if (mode >= 1 && mode <= 4 && MasksServe(pattern, m, folded)) {
    // The two bytes that the masks serve end on a boundary; of one byte, only
    // a lone lead byte such as {81} does not.
    const bool endsOnBoundary = m == 2 || !LeadByte(pattern[0]);
    return mayWalk && endsOnBoundary ? ScanPath::kBoundaryMasks : ScanPath::kLeadByteMasks;
  }
  const bool walks = mayWalk && (mode == 0 || EndsOnBoundary(pattern, m));
  return walks ? ScanPath::kBlockWalk : ScanPath::kCandidates;
}

void SetScalarTwinTakesBlockPaths(bool takes) {
  gScalarTwinTakesBlockPaths = takes;
}
