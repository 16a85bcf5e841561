// The pattern-check setting's life in a string operation, for all four
// methods in one place: when CheckType is read, what it decides, and when a
// one-shot 1 goes back to 0. The methods touch it only through the two
// functions below.
//
//   method           read, once (ClassifyUnderSetting)    goes back (EndOfSetting), on every path
//   qor_CountFields  after the source and separator       at the common exit, after the two
//                    tests                                releases, before the count is returned
//   qor_NthField     after the field-number, source and   at the common exit, after the two
//                    separator tests                      releases, before the result is built
//   qor_ReplaceAll   after the source and old-text tests  at the common exit, after the three
//                                                         releases (the result is built before)
//   qor_Replace      as qor_ReplaceAll: the same routine  the same, once: the wrapper around the
//                                                         routine reads and resets nothing
//
// A call that ends at an argument test never reads the setting, and still
// uses a one-shot value up.
#pragma once

#include <cstdint>

#include "plugin/call_status.h"
#include "sjis/pattern_class.h"

// The pattern's mode under the setting in force: the one read of CheckType
// in a call (0: the full classification; any other value: the first-byte
// test).
inline MatchMode ClassifyUnderSetting(const std::uint8_t* pattern, std::uint32_t m) {
  return ClassifyPattern(pattern, m, CheckType);
}

// The last step of every string operation's common exit, after its holds
// are released: a one-shot setting is used up, any other value stays.
inline void EndOfSetting() {
  ConsumeOneShotCheckType();
}
