// The scalar twin: every entry of the kernel table written from the byte
// rules alone, one position or one character at a time, with no vector
// code. It serves a CPU without SSE2 and is the reference the vector
// kernels are proved against. The path choice (scan_path.cpp) gives it the
// skip-table hits and the byte count; its block entries are complete and
// proved against the character model by the kernel tests, but slower than
// the per-hit paths, so no cursor takes them in use.
#include <cstdint>

#include "sjis/byte_rules.h"
#include "sjis/kernels/kernel_table.h"

namespace {

std::uint32_t CountByteScalar(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) count += range[i] == byte ? 1u : 0u;
  return count;
}

// True when the bytes at h can stand under the pattern's first and last byte
// (folded as prepared). Needs h + m <= n.
bool CandidateAt(const PreparedSearch* s, const std::uint8_t* range, std::uint32_t h) {
  return (range[h] | s->firstFold) == s->firstWant &&
         (range[h + s->m - 1] | s->lastFold) == s->lastWant;
}

std::uint32_t NextCandidateBlockScalar(const PreparedSearch* s, const std::uint8_t* range,
                                       std::uint32_t n, std::uint32_t from, CandidateMask* mask) {
  const std::uint32_t last = n - s->m;  // the last position a candidate can take
  for (std::uint32_t base = from; base <= last; base += kCandidateBlock) {
    CandidateMask found = 0;
    for (std::uint32_t i = 0; i < kCandidateBlock && base + i <= last; ++i) {
      if (CandidateAt(s, range, base + i)) found |= CandidateMask{1} << i;
    }
    if (found != 0) {
      *mask = found;
      return base;
    }
    if (last - base < kCandidateBlock) break;  // the next base would pass last
  }
  return n;
}

// The next position the boundary matches may begin at after h, which holds
// no match: the next character in modes 1..4, the next byte in mode 0.
std::uint32_t StepAfter(const std::uint8_t* range, std::uint32_t n, std::uint32_t h,
                        bool onBoundaries) {
  return onBoundaries ? StepChar(range, n, h) : h + 1;
}

// The matches the block masks serve (one or two bytes, so the first and the
// last byte are the whole pattern), counted from range: at each boundary,
// or at each byte in mode 0, a match is taken and the scan goes on right
// after it, so that after a lone lead byte the count of characters
// restarts.
std::uint32_t CountOnBoundariesScalar(const PreparedSearch* s, const std::uint8_t* range,
                                      std::uint32_t n) {
  const std::uint32_t m = s->m;
  std::uint32_t count = 0;
  std::uint32_t h = 0;
  while (h < n && n - h >= m) {
    if (CandidateAt(s, range, h)) {
      ++count;
      h += m;
    } else {
      h = StepChar(range, n, h);
    }
  }
  return count;
}

std::uint32_t LocateHitScalar(const PreparedSearch* s, const std::uint8_t* range, std::uint32_t n,
                              bool onBoundaries, std::uint32_t k, std::uint32_t* found,
                              std::uint32_t* following) {
  const std::uint32_t m = s->m;
  std::uint32_t count = 0;
  std::uint32_t at = n;
  std::uint32_t h = 0;
  while (h < n && n - h >= m) {
    if (!CandidateAt(s, range, h)) {
      h = StepAfter(range, n, h, onBoundaries);
      continue;
    }
    ++count;
    if (count == k) at = h;
    if (count > k) {
      *found = k;
      *following = h;
      return at;
    }
    h += m;
  }
  if (count < k) {
    *found = count;
    return n;
  }
  *found = k;
  *following = n;
  return at;
}

// True when the m bytes at h are a match as the walk verifies it: each
// byte i under verifyWant[i] after verifyFold[i].
bool WalkMatchAt(const PreparedSearch* s, const std::uint8_t* source, std::uint32_t h) {
  for (std::uint32_t i = 0; i < s->m; ++i) {
    if ((source[h + i] | s->verifyFold[i]) != s->verifyWant[i]) return false;
  }
  return true;
}

// The walk one match at a time: each block holds the next accepted match
// alone. The walk's place is always a boundary when boundaries is set,
// since it starts on one and a walking pattern's matches end on one; the
// scan goes on right after each match, so matches never overlap.
std::uint32_t NextMatchBlockScalar(const PreparedSearch* s, BlockWalk* w,
                                   const std::uint8_t* source, std::uint32_t n,
                                   CandidateMask* matches) {
  const std::uint32_t m = s->m;
  std::uint32_t h = w->next > w->allowed ? w->next : w->allowed;
  while (h < n && n - h >= m) {
    if (WalkMatchAt(s, source, h)) {
      w->next = h + m;
      w->allowed = h + m;
      *matches = 1;
      return h;
    }
    h = StepAfter(source, n, h, s->boundaries);
  }
  w->next = n;
  return n;
}

std::uint32_t CountWalkMatchesScalar(const PreparedSearch* s, BlockWalk* w,
                                     const std::uint8_t* source, std::uint32_t n) {
  std::uint32_t count = 0;
  CandidateMask match = 0;
  while (NextMatchBlockScalar(s, w, source, n, &match) != n) ++count;
  return count;
}

// One match a block: the k-th is the last block's.
std::uint32_t SkipWalkMatchesScalar(const PreparedSearch* s, BlockWalk* w,
                                    const std::uint8_t* source, std::uint32_t n, std::uint32_t k,
                                    std::uint32_t* base, CandidateMask* matches) {
  std::uint32_t count = 0;
  CandidateMask match = 0;
  while (count < k) {
    const std::uint32_t h = NextMatchBlockScalar(s, w, source, n, &match);
    if (h == n) break;
    ++count;
    *base = h;
    *matches = match;
  }
  return count;
}

}  // namespace

const ScanKernelTable kScalarScanKernels = {.kernel = ScanKernel::Scalar,
                                            .nextHit = NextSkipTableHit,
                                            .countByte = CountByteScalar,
                                            .nextCandidateBlock = NextCandidateBlockScalar,
                                            .countOnBoundaries = CountOnBoundariesScalar,
                                            .locateHit = LocateHitScalar,
                                            .walkWidth = kWalkWidth,
                                            .nextMatchBlock = NextMatchBlockScalar,
                                            .countWalkMatches = CountWalkMatchesScalar,
                                            .skipWalkMatches = SkipWalkMatchesScalar};
