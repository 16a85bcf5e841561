// Replacement of every (qor_ReplaceAll) or the first (qor_Replace) accepted
// occurrence of an old string by a new one, as a new host string.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// Non-zero while qor_Replace runs ReplaceText: stop after the first
// replacement. 0 at load; written only by qor_Replace.
extern std::uint8_t ReplaceFirstOnly;

// Registered as qor_ReplaceAll. Null with status 1 for an empty source; a copy
// of the source with status 8 for an empty old string; null with status -108
// when memory runs out.
HostString* ReplaceText(HostString* source, HostString* oldString, HostString* newString);

// ReplaceText with ReplaceFirstOnly set around the call.
HostString* qor_Replace(HostString* source, HostString* oldString, HostString* newString);
