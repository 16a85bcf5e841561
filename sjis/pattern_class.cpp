// ClassifyPattern: one pass over the pattern's characters, then the mode from
// what was seen. A lead byte in the last position is a character by itself
// and nothing past the pattern is read. One- and two-byte patterns, the
// common separators, take their mode from a table worked out by the same
// pass at compile time.
#include "sjis/pattern_class.h"

#include "sjis/byte_rules.h"

namespace {

// What the pass over the pattern has seen so far.
struct PatternScan {
  bool sawLetterOrLead = false;  // a single-byte letter or a lead byte
  bool sawLetter = false;        // a single-byte letter
  bool firstIsLetter = false;    // the first byte is a single-byte letter
  bool sawNonLetter = false;     // any byte that is no single-byte letter, lead bytes included
  bool sawLetterTrail = false;   // a double-byte character whose second byte is in A..Z or a..z
};

constexpr PatternScan ScanPattern(const std::uint8_t* pattern, std::uint32_t m) {
  PatternScan scan;
  std::uint32_t index = 0;
  while (index < m) {
    const std::uint8_t b = pattern[index];
    if (LeadByte(b)) {
      // index < m, so index + 1 cannot wrap.
      if (index + 1 < m && TrailByte(pattern[index + 1])) {
        ++index;
        if (AsciiLetter(pattern[index])) scan.sawLetterTrail = true;
      }
      scan.sawNonLetter = true;
      scan.sawLetterOrLead = true;
    } else if (AsciiLetter(b)) {
      scan.sawLetter = true;
      scan.sawLetterOrLead = true;
      if (index == 0) scan.firstIsLetter = true;
    } else {
      scan.sawNonLetter = true;
    }
    ++index;
  }
  return scan;
}

// Mode 1 when the first byte could be the second byte of a source character,
// so that a hit there must be checked against the character boundaries.
constexpr MatchMode FirstByteMode(std::uint8_t first) {
  return TrailByte(first) ? 1 : 0;
}

constexpr MatchMode ModeOfPattern(const std::uint8_t* pattern, std::uint32_t m) {
  const PatternScan scan = ScanPattern(pattern, m);
  const int sum = int{scan.sawLetterOrLead} + int{scan.sawLetter} + int{scan.firstIsLetter};

  // NOTE: two kinds of pattern get a stricter mode than the letter and
  // lead-byte count alone would give them, because that mode would accept a
  // match that is not the pattern's characters.
  // - No letter and no lead byte: the first byte alone decides, whatever the
  //   length, as with a non-zero checkType. {40 40} is mode 1, not 0: mode 0
  //   accepts every hit, so it would find {40 40} at offset 1 of {81 40 40},
  //   a match that begins on the second byte of the character {81 40}; mode 1
  //   rejects that hit.
  // - A single-byte letter together with a double-byte character whose second
  //   byte is a letter of either case: mode 5, whatever the first byte.
  //   a{82 41} is mode 5, not 4: the folded search of mode 4 folds that
  //   second byte too, so it would accept A{82 61}, whose double-byte
  //   character is another one; the mode 5 verification keeps double-byte
  //   characters exact while the single-byte letters still fold. The same
  //   holds for {82 61 61} and 1a{82 61}, which would be mode 2.
  if (sum == 0) return FirstByteMode(pattern[0]);
  if (scan.sawLetter && scan.sawLetterTrail) return 5;
  if (sum == 3 && scan.sawNonLetter) return 4;
  return static_cast<MatchMode>(sum);
}

// What the mode rules see of one byte: whether it is a lead byte, a trail
// byte and a letter. Every byte of a kind gives every pattern the same mode.
enum ByteKind : std::uint8_t { kOther, kLetter, kTrailOnly, kLead, kKinds };

constexpr ByteKind KindOf(std::uint8_t b) {
  if (LeadByte(b)) return kLead;  // every lead byte is a trail byte too
  if (AsciiLetter(b)) return kLetter;
  return TrailByte(b) ? kTrailOnly : kOther;
}

// One byte of each kind.
constexpr std::uint8_t kKindSample[kKinds] = {0x30, 0x61, 0x40, 0x81};

struct ShortModes {
  ByteKind kind[256];
  MatchMode one[kKinds];           // by the byte's kind
  MatchMode two[kKinds * kKinds];  // by the first byte's kind, then the second's
};

constexpr ShortModes MakeShortModes() {
  ShortModes t{};
  for (int b = 0; b < 256; ++b) t.kind[b] = KindOf(static_cast<std::uint8_t>(b));
  for (int i = 0; i < kKinds; ++i) {
    t.one[i] = ModeOfPattern(&kKindSample[i], 1);
    for (int j = 0; j < kKinds; ++j) {
      const std::uint8_t pair[2] = {kKindSample[i], kKindSample[j]};
      t.two[i * kKinds + j] = ModeOfPattern(pair, 2);
    }
  }
  return t;
}

constexpr ShortModes kShortModes = MakeShortModes();

}  // namespace

MatchMode ClassifyPattern(const std::uint8_t* pattern, std::uint32_t m, std::int16_t checkType) {
  if (checkType != 0) return FirstByteMode(pattern[0]);
  if (m == 1) return kShortModes.one[kShortModes.kind[pattern[0]]];
  if (m == 2) {
    return kShortModes.two[kShortModes.kind[pattern[0]] * kKinds + kShortModes.kind[pattern[1]]];
  }
  return ModeOfPattern(pattern, m);
}
