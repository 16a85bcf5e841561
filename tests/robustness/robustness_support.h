// Helpers shared by the robustness tests: one string method named by a
// value, called through the host with its outcome in one record, and the
// probe that shows CheckType and ReplaceFirstOnly back at rest.
#pragma once

#include <cstdint>
#include <string>

#include "host/string_method.h"
#include "tests/support/host_fixture.h"

namespace robust {

using Method = host::StringMethod;
using Arguments = host::StringArguments;
using host::IsReplacement;
using host::MethodName;

// The host's logged calls, as a table for the one dispatch.
struct LoggedMethods {
  CountFieldsMethod countFields = &host::CountFields;
  NthFieldMethod nthField = &host::NthField;
  ReplaceMethod replaceAll = &host::ReplaceAll;
  ReplaceMethod replace = &host::Replace;
};

// What a call gave: the count of qor_CountFields, or the string of the other
// three (null, or its bytes), and the status read straight after.
struct Outcome {
  std::int32_t count = 0;
  bool null = true;
  std::string bytes;
  std::int32_t status = 0;
};

inline Outcome Run(Method method, const Arguments& a) {
  Outcome outcome;
  HostString* result = host::CallStringMethod(LoggedMethods{}, method, a, &outcome.count);
  outcome.null = result == nullptr;
  outcome.bytes = host::Bytes(result);
  outcome.status = host::StrError();
  return outcome;
}

// The outcome a method gives when memory runs out: 0, the empty string, or
// a null reference, each with -108.
inline bool IsOutOfMemory(Method method, const Outcome& outcome) {
  if (outcome.status != -108) return false;
  switch (method) {
    case Method::CountFields:
      return outcome.count == 0;
    case Method::NthField:
      return !outcome.null && outcome.bytes.empty();
    case Method::ReplaceAll:
    case Method::Replace:
      return outcome.null;
  }
  return false;
}

// One replacement that shows, from its result, that CheckType is 0 (with 1
// left over the X would not be replaced) and that ReplaceFirstOnly is 0
// (the second x would stay): ‹aXbxc› with ‹x› and ‹-› gives ‹a-b-c›.
inline std::string SettingsProbe() {
  return host::Bytes(
      host::ReplaceAll(host::NewString("aXbxc"), host::NewString("x"), host::NewString("-")));
}
inline constexpr const char* kSettingsAtRest = "a-b-c";

}  // namespace robust
