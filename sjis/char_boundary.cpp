// The boundary test by lead-byte parity. Let k be the number of consecutive
// lead bytes just before h, counted back no further than position.
//
// - A byte that is no lead byte always ends a character: it is a character of
//   its own, or the second byte of a pair; it can never begin a pair. So the
//   byte just after it, h - k, is a boundary; when the run reaches back to
//   position, h - k is position, a boundary by the caller's word.
// - From h - k on, every lead byte of the run is followed by another lead
//   byte or, for the run's last, by the byte at h, which lies inside the
//   source. Every lead byte is also a trail byte, so inside the run the lead
//   bytes pair off two by two: h - k, h - k + 2, ... are boundaries.
// - k even: h is one of them. k odd: h - 1 begins a character, which is a
//   pair (and covers h) exactly when the byte at h is a trail byte.
//
// Counting back no further than position keeps the count that the forward
// walk restarts at every accepted match: a match that ends on a lead byte
// does not pair it with the byte after the match. Each hit's count back
// stops at the position, which then moves past the hit, so the counts of one
// scan add up to at most its length.
#include "sjis/char_boundary.h"

#include "sjis/byte_rules.h"

bool HitOnCharBoundary(const std::uint8_t* source, std::uint32_t position, std::uint32_t h) {
  std::uint32_t before = h;  // the run of lead bytes is [before, h)
  while (before > position && LeadByte(source[before - 1])) --before;
  const bool oddRun = ((h - before) & 1u) != 0;
  return !oddRun || !TrailByte(source[h]);
}
