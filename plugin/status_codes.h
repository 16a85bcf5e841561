// The status codes that qor_StrError gives back: part of the contract with
// the host, whose programs compare against these numbers. Each string
// method leaves exactly one of them behind.
#pragma once

#include <cstdint>

enum : std::int16_t {
  kStatusOk = 0,                     // the method reached its normal end
  kStatusSourceEmpty = 1,            // the source is empty (or null)
  kStatusSeparatorEmpty = 2,         // qor_CountFields, qor_NthField: the separator is empty
  kStatusFieldNumberOutOfRange = 4,  // qor_NthField: a field number below 1
  kStatusSearchTextEmpty = 8,        // qor_ReplaceAll, qor_Replace: the old text is empty
  kStatusOutOfMemory = -108,         // memory ran out, or the host built a string of another length
};
