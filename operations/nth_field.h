// qor_NthField: the field with a given number (from 1) of a source divided by
// a separator, as a new host string. Fields are those qor_CountFields counts.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The requested field (possibly empty); the empty string beyond the last
// field (status 0), for a field number below 1 (4), an empty source (1), an
// empty separator (2) or when the scan cannot get memory (-108).
HostString* qor_NthField(HostString* source, HostString* separator, std::int32_t fieldNumber);
