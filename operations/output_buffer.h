// The output buffer of the replacement: sized so that one batch of
// replacements is sure to fit, and enlarged by the same chunk after every full
// batch, so that nothing counts the occurrences beforehand. Appends are never
// checked against the capacity; the sizing guarantees the room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "operations/output_memory.h"
#include "operations/wide_copy.h"

// The batch limit when the new text is no longer than the old one: the
// largest 32-bit signed value.
inline constexpr std::uint32_t kUnlimitedBatch = 2147483647u;

// About 1 KB of growth per batch: the chunk is the largest multiple of
// newLen - oldLen up to this (newLen - oldLen itself when that is larger).
inline constexpr std::uint32_t kBatchGrowth = 1024;

struct OutputBuffer {
  // Fixed once obtained.
  std::uint32_t chunk;       // growth per batch, a whole multiple of newLen - oldLen;
                             // 0 when the new text is no longer than the old (never grows)
  std::uint32_t batchLimit;  // replacements allowed between two enlargements
  // Moves.
  std::uint8_t* address;      // the bytes; null once released
  std::uint32_t capacity;     // bytes obtained; the last one is never written
  std::uint32_t writeOffset;  // bytes written so far
  OutputPages pages;          // address space held for growing in place; zeros on the heap
};

// A block of size bytes, or null. NOTE: a size that does not fit in 32 bits
// is refused here without asking the heap. Left to wrap, srcLen + chunk + 1
// (or srcLen + 1) would come out as a few bytes for a source near 4 GiB, and
// the appends, which trust the sizing, would run far past that block.
inline std::uint8_t* ObtainOutputBlock(std::uint64_t size, OutputPages* pages) {
  if (size > UINT32_MAX) return nullptr;
  return ObtainOutputMemory(static_cast<std::size_t>(size), pages);
}

// Obtains the buffer for a source of srcLen bytes in which old texts of
// oldLen bytes become new texts of newLen bytes. When newLen <= oldLen: one
// request of srcLen + 1 bytes, batch limit kUnlimitedBatch. Otherwise, with
// d = newLen - oldLen, a chunk of the largest multiple of d up to 1024 (d
// itself when d > 1024 or firstOnly), halved to the largest multiple of d
// below each failed request's chunk down to d: srcLen 3, d 1 asks for 1028,
// 516, ..., 8, 6, 5 bytes. firstOnly gives batch limit 1. A request whose size
// does not fit in 32 bits fails without reaching the heap. Gives false when no
// request succeeded; nothing is then held. Inline, as the release: both
// come once in every replacement that copies, most of them of a short
// record.
inline bool ObtainOutputBuffer(OutputBuffer* output, std::uint32_t srcLen, std::uint32_t oldLen,
                               std::uint32_t newLen, bool firstOnly) {
  *output = OutputBuffer{0, 0, nullptr, 0, 0, {0, 0}};

  if (newLen <= oldLen) {
    // No replacement writes more than it takes from the source, so the
    // source's length is room enough for any number of them.
    const std::uint64_t size = std::uint64_t{srcLen} + 1;
    output->address = ObtainOutputBlock(size, &output->pages);
    if (output->address == nullptr) return false;
    output->capacity = static_cast<std::uint32_t>(size);
    output->batchLimit = firstOnly ? 1 : kUnlimitedBatch;
    return true;
  }

  // A chunk that is a whole number of growth units is used up exactly by the
  // batch it was added for, so the batch limit is its number of units:
  // worked out with the chunk, in one division on the first try.
  const std::uint32_t d = newLen - oldLen;
  std::uint32_t units = 1;
  if (!firstOnly && d <= kBatchGrowth) units = kBatchGrowth / d;
  std::uint32_t chunk = units * d;
  for (;;) {
    const std::uint64_t size = std::uint64_t{srcLen} + chunk + 1;
    output->address = ObtainOutputBlock(size, &output->pages);
    if (output->address != nullptr) {
      output->capacity = static_cast<std::uint32_t>(size);
      break;
    }
    // chunk is a multiple of d and at least d; half of it below d means it
    // was d itself, the last size worth trying. (2 * d could wrap.)
    const std::uint32_t half = chunk / 2;
    if (half < d) return false;
    units = half / d;
    chunk = units * d;
  }
  output->chunk = chunk;
  output->batchLimit = units;
  return true;
}

// Copies n bytes (n may be 0) to the write offset and advances it. The caller
// keeps to the batch limit between enlargements; that is the only guard.
// Inline: the replacement appends twice per match, most appends a few bytes.
inline void AppendToOutputBuffer(OutputBuffer* output, const std::uint8_t* bytes, std::uint32_t n) {
  CopyBytes(output->address + output->writeOffset, bytes, n);
  output->writeOffset += n;
}

// Grows the capacity by the chunk after a full batch; only for a buffer whose
// chunk is not 0. The written bytes stay, the address may move. On failure,
// a new capacity beyond 32 bits included, the buffer has been released and
// false is given.
bool EnlargeOutputBuffer(OutputBuffer* output);

// Gives the bytes back; a released buffer is left alone.
inline void ReleaseOutputBuffer(OutputBuffer* output) {
  if (output->address == nullptr) return;
  ReleaseOutputMemory(output->address, output->pages.reserved);
  output->address = nullptr;
  output->pages = {0, 0};
}
