// The replacement's output buffer's growth after each full batch (the
// sizing, the appends and the release are inline in the header). A size
// beyond 32 bits counts as a failed request, so no capacity can wrap to a
// small buffer.
#include "operations/output_buffer.h"

#include "operations/output_memory.h"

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
