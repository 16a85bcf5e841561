// The status that the last string operation left behind and the
// pattern-check setting, with the two methods that expose them.
#pragma once

#include <cstdint>

#include "plugin/status_codes.h"

// Status of the most recent string operation; 0 at load. Cleared by each
// string operation as its first step, then set at most once by it.
extern std::int16_t CallStatus;

// Pattern-check setting; 0 at load (full classification). Written with a
// chosen value only by qor_StrCheckType; a value of exactly 1 is used up by
// the next string operation (ConsumeOneShotCheckType).
extern std::int16_t CheckType;

// Stores the low 16 bits of type, as a signed value, in CheckType:
// 65537 stores 1, 65536 stores 0, -1 stores -1.
void qor_StrCheckType(std::int32_t type);

// CallStatus widened with its sign: -108 reads as -108.
std::int32_t qor_StrError();

// The end of every string operation, after its holds are released: a
// CheckType of exactly 1 returns to 0, any other value stays. Inline: every
// call of the four string methods ends with it.
inline void ConsumeOneShotCheckType() {
  if (CheckType == 1) CheckType = 0;
}
