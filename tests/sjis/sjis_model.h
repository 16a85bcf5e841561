// What the engine's tests compare against: exact-size copies of test bytes,
// a byte-by-byte search and a character-by-character scan written from the
// rules, a seeded generator of Shift_JIS-like text full of second-byte
// decoys, and a driver that runs a whole scan through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sjis/engine.h"

// The bytes of a test string in a heap block of exactly their size, so that
// the address sanitizer stops any read past the last byte.
class ExactCopy {
 public:
  explicit ExactCopy(const std::string& bytes)
      : size_(static_cast<std::uint32_t>(bytes.size())), bytes_(new std::uint8_t[bytes.size()]) {
    if (!bytes.empty()) std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t* writable_data() { return bytes_.get(); }
  std::uint32_t size() const { return size_; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(data()), size_); }

 private:
  std::uint32_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// "{81 40 61}", for failure messages.
inline std::string Hex(const std::string& bytes) {
  std::string out = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X",
                  static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])));
    if (i != 0) out += ' ';
    out += digits;
  }
  return out + "}";
}

inline std::uint8_t ByteAt(const std::string& text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

inline std::uint8_t ModelAsciiUpper(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

// 2 at a lead byte followed by a trail byte inside the text, else 1.
inline std::size_t ModelCharWidth(const std::string& text, std::size_t i) {
  const bool pair =
      i + 1 < text.size() && LeadByte(ByteAt(text, i)) && TrailByte(ByteAt(text, i + 1));
  return pair ? 2 : 1;
}

// Single-byte a..z uppercased, characters counted from the start of text.
inline std::string ModelUppercase(std::string text) {
  for (std::size_t i = 0; i < text.size(); i += ModelCharWidth(text, i)) {
    if (ModelCharWidth(text, i) == 1) text[i] = static_cast<char>(ModelAsciiUpper(ByteAt(text, i)));
  }
  return text;
}

inline bool ModelBytesEqual(const std::string& text, std::size_t at, const std::string& pattern,
                            bool folded) {
  if (at + pattern.size() > text.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    std::uint8_t a = ByteAt(text, at + k);
    std::uint8_t b = ByteAt(pattern, k);
    if (folded) {
      a = ModelAsciiUpper(a);
      b = ModelAsciiUpper(b);
    }
    if (a != b) return false;
  }
  return true;
}

// The leftmost offset where pattern lies wholly inside range, range.size()
// when there is none: every offset tried in turn.
inline std::uint32_t NaiveFind(const std::string& range, const std::string& pattern, bool folded) {
  for (std::size_t at = 0; at + pattern.size() <= range.size(); ++at) {
    if (ModelBytesEqual(range, at, pattern, folded)) return static_cast<std::uint32_t>(at);
  }
  return static_cast<std::uint32_t>(range.size());
}

// The accepted matches, found by walking the source: byte by byte in mode 0,
// character by character otherwise, with the count of characters starting
// afresh after each match; at each stop the pattern is compared in place.
inline std::vector<std::uint32_t> ModelMatches(const std::string& source,
                                               const std::string& pattern, MatchMode mode) {
  const bool folded = mode >= 2;
  std::vector<std::uint32_t> matches;
  std::size_t at = 0;
  while (at + pattern.size() <= source.size()) {
    bool match = ModelBytesEqual(source, at, pattern, folded);
    if (match && mode == 5) {
      match = ModelUppercase(source.substr(at, pattern.size())) == ModelUppercase(pattern);
    }
    if (match) {
      matches.push_back(static_cast<std::uint32_t>(at));
      at += pattern.size();
    } else {
      at += mode == 0 ? 1 : ModelCharWidth(source, at);
    }
  }
  return matches;
}

// Every accepted match of one whole scan through the engine, and a check
// that the scan stays finished. False when the scan could not be opened.
inline bool ScanAll(const std::uint8_t* source, std::uint32_t sourceLength,
                    const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode,
                    std::vector<std::uint32_t>* matches, bool* staysFinished) {
  MatchCursor cursor;
  if (!OpenMatchCursor(&cursor, source, sourceLength, pattern, patternLength, mode, false)) {
    return false;
  }
  std::uint32_t match = 0;
  while (NextAcceptedMatch(&cursor, &match)) {
    matches->push_back(match);
    if (matches->size() > sourceLength) break;  // a scan that does not advance
  }
  *staysFinished = !NextAcceptedMatch(&cursor, &match) && !NextAcceptedMatch(&cursor, &match);
  CloseMatchCursor(&cursor);
  return true;
}

// SplitMix64: small, fast and the same on every build, so a seed names the
// same case everywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..bound-1
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

// Shift_JIS-like text: lead bytes of both ranges, second bytes that are
// also ASCII (5C, 7C, 40, letters), katakana, and the bytes that are neither
// (7F, FD), in any order, so that pairs, stray lead bytes and decoys abound.
inline std::string RandomSjisText(Rng& rng, std::size_t length) {
  static const std::uint8_t kBytes[] = {0x5C, 0x7C, 0x40, 0x41, 0x61, 0x42, 0x62, 0x5A,
                                        0x7A, 0x2C, 0x31, 0x81, 0x82, 0x9F, 0xE0, 0xFC,
                                        0xA1, 0xDF, 0x80, 0x7F, 0xFD, 0xFF};
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(kBytes[rng.Below(sizeof kBytes)]);
  return text;
}

// A pattern cut from text (non-empty), short or long, its letters' case
// sometimes flipped so that only a folded search finds it.
inline std::string CutPattern(Rng& rng, const std::string& text) {
  const std::size_t lengths[] = {1, 1, 2, 2, 3, 4, 1 + rng.Below(8), text.size()};
  std::size_t length = lengths[rng.Below(8)];
  if (length > text.size()) length = text.size();
  std::string pattern = text.substr(rng.Below(text.size() - length + 1), length);
  if (rng.Below(3) == 0) {
    for (char& c : pattern) {
      const std::uint8_t b = static_cast<std::uint8_t>(c);
      if (AsciiLetter(b)) c = static_cast<char>(b ^ 0x20);
    }
  }
  return pattern;
}
