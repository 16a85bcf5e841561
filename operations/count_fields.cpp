// placeholder until field counting lands
#include "operations/count_fields.h"
std::int32_t qor_CountFields(HostString*, HostString*) { return 0; }
