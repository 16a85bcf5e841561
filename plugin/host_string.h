// Reading host strings in place. A null reference reads as the empty text:
// length 0 and the address of a static zero byte, so that no caller ever gets
// a null text address.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The text's byte length: the record's length word, or 0 for a null reference.
std::uint32_t HostStringLength(const HostString* s);

// The text's first byte: the host buffer's address plus one (the buffer's
// first byte is the host's), or a static zero byte for a null reference.
const std::uint8_t* HostStringText(const HostString* s);
