// The replacement's output buffer: the chunk sizing with its halving retries,
// the unchecked appends and the growth after each full batch. Sizes are
// worked out in 64 bits and a size beyond 32 bits counts as a failed request,
// so no capacity can wrap to a small buffer.
#include "operations/output_buffer.h"

#include <cstring>

#include "operations/output_memory.h"

namespace {

// A block of size bytes, or null. NOTE: a size that does not fit in 32 bits
// is refused here without asking the heap. Left to wrap, srcLen + chunk + 1
// (or srcLen + 1) would come out as a few bytes for a source near 4 GiB, and
// the appends, which trust the sizing, would run far past that block.
std::uint8_t* ObtainBlock(std::uint64_t size, OutputPages* pages) {
  if (size > UINT32_MAX) return nullptr;
  return ObtainOutputMemory(static_cast<std::size_t>(size), pages);
}

}  // namespace

bool ObtainOutputBuffer(OutputBuffer* output, std::uint32_t srcLen, std::uint32_t oldLen,
                        std::uint32_t newLen, bool firstOnly) {
  *output = OutputBuffer{0, 0, nullptr, 0, 0, {0, 0}};

  if (newLen <= oldLen) {
    // No replacement writes more than it takes from the source, so the
    // source's length is room enough for any number of them.
    const std::uint64_t size = std::uint64_t{srcLen} + 1;
    output->address = ObtainBlock(size, &output->pages);
    if (output->address == nullptr) return false;
    output->capacity = static_cast<std::uint32_t>(size);
    output->batchLimit = firstOnly ? 1 : kUnlimitedBatch;
    return true;
  }

  // A chunk that is a whole number of growth units is used up exactly by the
  // batch it was added for.
  const std::uint32_t d = newLen - oldLen;
  std::uint32_t chunk = (firstOnly || d > kBatchGrowth) ? d : kBatchGrowth - kBatchGrowth % d;
  for (;;) {
    const std::uint64_t size = std::uint64_t{srcLen} + chunk + 1;
    output->address = ObtainBlock(size, &output->pages);
    if (output->address != nullptr) {
      output->capacity = static_cast<std::uint32_t>(size);
      break;
    }
    // chunk is a multiple of d and at least d; half of it below d means it
    // was d itself, the last size worth trying. (2 * d could wrap.)
    const std::uint32_t half = chunk / 2;
    if (half < d) return false;
    chunk = half - half % d;
  }
  output->chunk = chunk;
  output->batchLimit = firstOnly ? 1 : chunk / d;
  return true;
}

bool EnlargeOutputBuffer(OutputBuffer* output) {
  // NOTE: a capacity beyond 32 bits is a failed resize, not a wrapped one
  // that would shrink the buffer under the next batch.
  const std::uint64_t size = std::uint64_t{output->capacity} + output->chunk;
  std::uint8_t* moved = nullptr;
  if (size <= UINT32_MAX) {
    moved = GrowOutputMemory(output->address, output->capacity, static_cast<std::size_t>(size),
                             &output->pages);
  }
  if (moved == nullptr) {
    // The old block is still valid after a failed growth and still ours.
    ReleaseOutputBuffer(output);
    return false;
  }
  output->address = moved;
  output->capacity = static_cast<std::uint32_t>(size);
  return true;
}

void ReleaseOutputBuffer(OutputBuffer* output) {
  if (output->address == nullptr) return;
  ReleaseOutputMemory(output->address, output->pages.reserved);
  output->address = nullptr;
  output->pages = {0, 0};
}
