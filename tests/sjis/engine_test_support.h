// What the engine's tests need beyond the shared reference model: exact-size
// copies of test bytes, a byte-by-byte search to check the skip-table
// searches against, a driver that runs a whole scan through the engine, and a
// seeded generator of bytes in any order, so that second-byte decoys abound.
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

// a..z and A..Z compared alike in folded searches; every other byte exactly.
inline std::uint8_t NaiveFold(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

// The leftmost offset where pattern lies wholly inside range, range.size()
// when there is none: every offset tried in turn, every byte compared.
inline std::uint32_t NaiveFind(const std::string& range, const std::string& pattern, bool folded) {
  for (std::size_t at = 0; at + pattern.size() <= range.size(); ++at) {
    std::size_t k = 0;
    while (k < pattern.size()) {
      std::uint8_t a = static_cast<std::uint8_t>(range[at + k]);
      std::uint8_t b = static_cast<std::uint8_t>(pattern[k]);
      if (folded) {
        a = NaiveFold(a);
        b = NaiveFold(b);
      }
      if (a != b) break;
      ++k;
    }
    if (k == pattern.size()) return static_cast<std::uint32_t>(at);
  }
  return static_cast<std::uint32_t>(range.size());
}

// The kernels this CPU can run, the scalar twin first.
inline std::vector<ScanKernel> AvailableKernels() {
  std::vector<ScanKernel> kernels;
  for (ScanKernel kernel : kScanKernels) {
    if (ScanKernelAvailable(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

// Selects a kernel for the scope's life and then puts back the one before.
class KernelScope {
 public:
  explicit KernelScope(ScanKernel kernel) : before_(ActiveScanKernel()) {
    selected_ = SelectScanKernel(kernel);
  }
  ~KernelScope() { SelectScanKernel(before_); }
  KernelScope(const KernelScope&) = delete;
  KernelScope& operator=(const KernelScope&) = delete;
  bool selected() const { return selected_; }

 private:
  ScanKernel before_;
  bool selected_ = false;
};

// Every accepted match of one whole scan through the engine, and a check
// that the scan stays finished. False when the scan could not be opened.
inline bool ScanAll(const std::uint8_t* source, std::uint32_t sourceLength,
                    const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode,
                    std::vector<std::uint32_t>* matches, bool* staysFinished) {
  MatchCursor cursor;
  if (!OpenMatchCursor(&cursor, source, sourceLength, pattern, patternLength, mode)) {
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

// Shift_JIS-like bytes in any order, unlike the reference model's text of
// whole characters: lead bytes of both ranges, second bytes that are also
// ASCII (5C, 7C, 40, letters), katakana, and the bytes that are neither (7F,
// FD), so that pairs, stray lead bytes, stray 80 and decoys abound.
inline std::string RandomSjisText(Rng& rng, std::size_t length) {
  static const std::uint8_t kBytes[] = {0x5C, 0x7C, 0x40, 0x41, 0x61, 0x42, 0x62, 0x5A,
                                        0x7A, 0x2C, 0x31, 0x81, 0x82, 0x9F, 0xE0, 0xFC,
                                        0xA1, 0xDF, 0x80, 0x7F, 0xFD, 0xFF};
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(kBytes[rng.Below(sizeof kBytes)]);
  return text;
}

// A pattern cut from text (non-empty), short or long, its ASCII letters' case
// sometimes flipped so that only a folded search finds it.
inline std::string CutPattern(Rng& rng, const std::string& text) {
  const std::size_t lengths[] = {1, 1, 2, 2, 3, 4, 1 + rng.Below(8), text.size()};
  std::size_t length = lengths[rng.Below(8)];
  if (length > text.size()) length = text.size();
  std::string pattern = text.substr(rng.Below(text.size() - length + 1), length);
  if (rng.Below(3) == 0) {
    for (char& c : pattern) {
      const std::uint8_t b = static_cast<std::uint8_t>(c);
      const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
      if (letter) c = static_cast<char>(b ^ 0x20);
    }
  }
  return pattern;
}
