// Reading host strings in place. A null reference reads as the empty text:
// length 0 and the address of a static zero byte, so that no caller ever gets
// a null text address.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// What a null reference reads as: one zero byte in constant data.
inline constexpr std::uint8_t kEmptyHostText[1] = {0};

// The text's byte length: the record's length word, or 0 for a null reference.
// Inline, as the other accessor: every method reads two or three strings.
inline std::uint32_t HostStringLength(const HostString* s) {
  return s == nullptr ? 0 : s->length;
}

// The text's first byte: the host buffer's address plus one (the buffer's
// first byte is the host's), or a static zero byte for a null reference.
inline const std::uint8_t* HostStringText(const HostString* s) {
  if (s == nullptr) return kEmptyHostText;
  return reinterpret_cast<const std::uint8_t*>(s->buffer) + 1;
}
