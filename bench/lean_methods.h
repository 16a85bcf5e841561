// The lean twin of the four string methods, for the per-call benchmark: the
// same answers and everything the host sees of a call (the status, one hold
// and one release per string argument, the one-shot pattern-check setting,
// the search modes of the patterns, one build call per string result),
// written as plainly as C would, with no prepared search and no kernels.
// What the library does beyond this on a short record is its overhead.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

namespace lean {

// Takes the host's hold, release and build entry points from its resolver;
// once, before any method.
void BindHost(HostResolver resolver);

void StrCheckType(std::int32_t type);
std::int32_t StrError();
std::int32_t CountFields(HostString* source, HostString* separator);
HostString* NthField(HostString* source, HostString* separator, std::int32_t fieldNumber);
HostString* ReplaceAll(HostString* source, HostString* oldString, HostString* newString);
HostString* Replace(HostString* source, HostString* oldString, HostString* newString);

}  // namespace lean
