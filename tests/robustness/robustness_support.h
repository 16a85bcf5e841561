// Helpers shared by the robustness tests: one string method named by a
// value, called through the host with its outcome in one record, and the
// probe that shows CheckType and ReplaceFirstOnly back at rest.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/host_fixture.h"

namespace robust {

enum class Method { CountFields, NthField, ReplaceAll, Replace };

inline const char* MethodName(Method method) {
  switch (method) {
    case Method::CountFields:
      return "qor_CountFields";
    case Method::NthField:
      return "qor_NthField";
    case Method::ReplaceAll:
      return "qor_ReplaceAll";
    case Method::Replace:
      return "qor_Replace";
  }
  return "?";
}

inline bool IsReplacement(Method method) {
  return method == Method::ReplaceAll || method == Method::Replace;
}

// What a call gave: the count of qor_CountFields, or the string of the other
// three (null, or its bytes), and the status read straight after.
struct Outcome {
  std::int32_t count = 0;
  bool null = true;
  std::string bytes;
  std::int32_t status = 0;
};

// The arguments of one call; pattern is the separator or the old text,
// newText and fieldNumber are used by the methods that take them.
struct Arguments {
  HostString* source;
  HostString* pattern;
  HostString* newText;
  std::int32_t fieldNumber;
};

inline Outcome Run(Method method, const Arguments& a) {
  Outcome outcome;
  HostString* result = nullptr;
  switch (method) {
    case Method::CountFields:
      outcome.count = host::CountFields(a.source, a.pattern);
      break;
    case Method::NthField:
      result = host::NthField(a.source, a.pattern, a.fieldNumber);
      break;
    case Method::ReplaceAll:
      result = host::ReplaceAll(a.source, a.pattern, a.newText);
      break;
    case Method::Replace:
      result = host::Replace(a.source, a.pattern, a.newText);
      break;
  }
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
