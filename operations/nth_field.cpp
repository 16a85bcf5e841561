// placeholder until field extraction lands
#include "operations/nth_field.h"
HostString* qor_NthField(HostString*, HostString*, std::int32_t) { return nullptr; }
