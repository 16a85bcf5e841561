// What the engine's tests need beyond the shared reference model and its
// random text: exact-size copies of test bytes, a byte-by-byte search to
// check the skip-table searches against, and a driver that runs a whole scan
// through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reference/hex.h"
#include "reference/random_text.h"
#include "sjis/engine.h"

// The shared generator, text maker and hex form, by their short names.
using model::CutPattern;
using model::Hex;
using model::RandomSjisText;
using model::Rng;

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

// Every string of length 0..maxLength over the given bytes, shortest first.
inline std::vector<std::string> AllStrings(std::size_t maxLength, const std::string& bytes) {
  std::vector<std::string> all = {""};
  std::size_t from = 0;
  for (std::size_t length = 1; length <= maxLength; ++length) {
    const std::size_t to = all.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char b : bytes) all.push_back(all[i] + b);
    }
    from = to;
  }
  return all;
}

// The kernels this CPU can run, the scalar twin first. The first time a
// kernel is left out, the output says so.
inline std::vector<ScanKernel> AvailableKernels() {
  static bool told = false;
  std::vector<ScanKernel> kernels;
  for (ScanKernel kernel : kScanKernels) {
    if (ScanKernelAvailable(kernel)) {
      kernels.push_back(kernel);
    } else if (!told) {
      std::printf("[   NOTE   ] no %s kernel on this CPU or build: the kernel tests leave it out\n",
                  ScanKernelName(kernel));
    }
  }
  told = true;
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

// One way the tests run the scanning kernels: a kernel, and for the scalar
// twin whether it takes the vector kernels' block paths, so that its block
// entries are proved as well.
struct KernelRun {
  ScanKernel kernel;
  bool scalarBlockPaths;
};

// Every kernel this CPU can run, the scalar twin twice: on its own paths and
// on the block paths.
inline std::vector<KernelRun> KernelRuns() {
  std::vector<KernelRun> runs;
  for (ScanKernel kernel : AvailableKernels()) {
    runs.push_back({kernel, false});
    if (kernel == ScanKernel::Scalar) runs.push_back({kernel, true});
  }
  return runs;
}

// "scalar", "scalar blocks", "sse2", "avx2" or "avx512".
inline std::string KernelRunName(const KernelRun& run) {
  return std::string(ScanKernelName(run.kernel)) + (run.scalarBlockPaths ? " blocks" : "");
}

// Selects the run's kernel and paths for the scope's life and then puts back
// the ones before.
class KernelRunScope {
 public:
  explicit KernelRunScope(const KernelRun& run) : kernel_(run.kernel) {
    SetScalarTwinTakesBlockPaths(run.scalarBlockPaths);
  }
  ~KernelRunScope() { SetScalarTwinTakesBlockPaths(false); }
  KernelRunScope(const KernelRunScope&) = delete;
  KernelRunScope& operator=(const KernelRunScope&) = delete;

 private:
  KernelScope kernel_;
};

// Every accepted match of one whole scan through the engine, and a check
// that the scan stays finished. False when the scan could not be opened.
inline bool ScanAll(const std::uint8_t* source, std::uint32_t sourceLength,
                    const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode,
                    std::vector<std::uint32_t>* matches, bool* staysFinished,
                    ScanReach reach = ScanReach::kWholeSource) {
  MatchCursor cursor;
  if (!OpenMatchCursor(&cursor, source, sourceLength, pattern, patternLength, mode, reach)) {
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
