// Memory in whole pages, any of which can be made unreadable, so that a read
// where none is allowed stops the test at once: bytes placed with their last
// byte just before a sealed page, and longer spans with sealed pages inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
#include <unistd.h>
#endif

// A run of pages, readable and writable until told otherwise.
class PageSpan {
 public:
  explicit PageSpan(std::size_t pages) : pages_(pages) {
#ifdef _WIN32
    base_ = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, pages * PageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) Fail("VirtualAlloc");
#else
    void* p = mmap(nullptr, pages * PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) Fail("mmap");
    base_ = static_cast<std::uint8_t*>(p);
#endif
  }

  ~PageSpan() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, pages_ * PageSize());
#endif
  }

  PageSpan(const PageSpan&) = delete;
  PageSpan& operator=(const PageSpan&) = delete;

  static std::size_t PageSize() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  // The first byte of page index; index == pages gives the end of the span.
  std::uint8_t* Page(std::size_t index) const {
    return base_ + index * PageSize();
  }

  void Seal(std::size_t index) {
    Protect(index, false);
  }
  void ReadOnly(std::size_t index) {
    Protect(index, true);
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::abort();
  }

  void Protect(std::size_t index, bool readable) {
#ifdef _WIN32
    DWORD old = 0;
    if (!VirtualProtect(Page(index), PageSize(), readable ? PAGE_READONLY : PAGE_NOACCESS, &old)) {
      Fail("VirtualProtect");
    }
#else
    if (mprotect(Page(index), PageSize(), readable ? PROT_READ : PROT_NONE) != 0) Fail("mprotect");
#endif
  }

  std::size_t pages_;
  std::uint8_t* base_ = nullptr;
};

// Bytes (at most one page) ending just before a sealed page. Read-only unless
// asked otherwise, so that a write to them stops the test as well.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes, bool writable = false) : span_(2) {
    size_ = static_cast<std::uint32_t>(bytes.size());
    data_ = span_.Page(1) - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    span_.Seal(1);
    if (!writable) span_.ReadOnly(0);
  }

  const std::uint8_t* data() const { return data_; }
  std::uint8_t* writable_data() { return data_; }
  std::uint32_t size() const { return size_; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

 private:
  PageSpan span_;
  std::uint8_t* data_;
  std::uint32_t size_;
};
