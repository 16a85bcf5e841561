// qor_CountFields: the number of fields into which a separator divides a
// source, one more than the accepted separator matches. ‹a,,b› with ‹,› has 3.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The field count; 0 with status 1 for an empty source, 1 with status 2 for
// an empty separator, 0 with status -108 when the scan cannot get memory.
std::int32_t qor_CountFields(HostString* source, HostString* separator);
