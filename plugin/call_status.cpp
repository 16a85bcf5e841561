// CallStatus, CheckType and their two methods; see call_status.h.
#include "plugin/call_status.h"

std::int16_t CallStatus = kStatusOk;
std::int16_t CheckType = 0;

void qor_StrCheckType(std::int32_t type) {
  // Modular conversion (defined since C++20) keeps exactly the low 16 bits.
  CheckType = static_cast<std::int16_t>(type);
}

std::int32_t qor_StrError() {
  return CallStatus;
}
