// Layouts the host's guarded blocks do not give on their own: a run of pages
// with unreadable pages inside it, and bytes before an unreadable page that
// are read-only as well, so that a write to them also stops the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/guarded_memory.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// Whole pages from start on (start page-aligned, length a multiple of the
// page size) made readable only, or unreadable.
inline void ProtectPages(void* start, std::size_t length, bool readable) {
#ifdef _WIN32
  DWORD old = 0;
  const bool done =
      VirtualProtect(start, length, readable ? PAGE_READONLY : PAGE_NOACCESS, &old) != 0;
#else
  const bool done = mprotect(start, length, readable ? PROT_READ : PROT_NONE) == 0;
#endif
  if (!done) {
    std::fprintf(stderr, "cannot change the protection of test pages\n");
    std::abort();
  }
}

// A run of pages, readable and writable until told otherwise; the page after
// the run is unreadable too.
class PageSpan {
 public:
  explicit PageSpan(std::size_t pages)
      : block_(host::AllocateGuarded(pages * PageSize(), true)),
        base_(static_cast<std::uint8_t*>(block_.data)) {}
  ~PageSpan() { host::FreeGuarded(&block_); }

  PageSpan(const PageSpan&) = delete;
  PageSpan& operator=(const PageSpan&) = delete;

  static std::size_t PageSize() { return host::PageSize(); }

  // The first byte of page index; index == pages gives the end of the span.
  std::uint8_t* Page(std::size_t index) const { return base_ + index * PageSize(); }

  void Seal(std::size_t index) { ProtectPages(Page(index), PageSize(), false); }

 private:
  host::GuardedBlock block_;
  std::uint8_t* base_;  // page-aligned: a whole number of pages ends at the guard
};

// Bytes ending just before an unreadable page. Read-only unless asked
// otherwise, so that a write to them stops the test as well.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes, bool writable = false)
      : block_(host::AllocateGuarded(bytes.size(), true)),
        data_(static_cast<std::uint8_t*>(block_.data)),
        size_(static_cast<std::uint32_t>(bytes.size())) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    // The readable pages run from the mapping's start to the guard page,
    // which begins right after the last byte.
    const auto readable =
        static_cast<std::size_t>(data_ + size_ - static_cast<std::uint8_t*>(block_.mapping));
    if (!writable) ProtectPages(block_.mapping, readable, true);
  }
  ~GuardedBytes() { host::FreeGuarded(&block_); }

  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::uint8_t* writable_data() { return data_; }
  std::uint32_t size() const { return size_; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

 private:
  host::GuardedBlock block_;
  std::uint8_t* data_;
  std::uint32_t size_;
};
