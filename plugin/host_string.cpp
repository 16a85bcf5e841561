// Host string accessors; see host_string.h.
#include "plugin/host_string.h"

namespace {
// What a null reference reads as: one zero byte in constant data.
constexpr std::uint8_t kEmptyText[1] = {0};
}  // namespace

std::uint32_t HostStringLength(const HostString* s) {
  return s == nullptr ? 0 : s->length;
}

const std::uint8_t* HostStringText(const HostString* s) {
  if (s == nullptr) return kEmptyText;
  return reinterpret_cast<const std::uint8_t*>(s->buffer) + 1;
}
