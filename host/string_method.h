// The four string methods named by a value, and the one dispatch that calls
// the named method through any table of the registered functions: the
// logged calls of method_call.h, the lean ones of lean_call.h, or the
// benchmarks' own.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

namespace host {

enum class StringMethod { CountFields, NthField, ReplaceAll, Replace };

// The name the method is registered under: "qor_CountFields".
inline const char* MethodName(StringMethod method) {
  switch (method) {
    case StringMethod::CountFields:
      return "qor_CountFields";
    case StringMethod::NthField:
      return "qor_NthField";
    case StringMethod::ReplaceAll:
      return "qor_ReplaceAll";
    case StringMethod::Replace:
      return "qor_Replace";
  }
  return "?";
}

inline bool IsReplacement(StringMethod method) {
  return method == StringMethod::ReplaceAll || method == StringMethod::Replace;
}

// The arguments of one call; pattern is the separator or the old text,
// newText and fieldNumber are passed only to the methods that take them.
struct StringArguments {
  HostString* source;
  HostString* pattern;
  HostString* newText;
  std::int32_t fieldNumber;
};

// Calls the method through methods (anything with the members countFields,
// nthField, replaceAll and replace). Gives the result string of the three
// that make one, null for qor_CountFields, whose count goes to *count.
template <typename Methods>
HostString* CallStringMethod(const Methods& methods, StringMethod method, const StringArguments& a,
                             std::int32_t* count) {
  switch (method) {
    case StringMethod::CountFields:
      *count = methods.countFields(a.source, a.pattern);
      return nullptr;
    case StringMethod::NthField:
      return methods.nthField(a.source, a.pattern, a.fieldNumber);
    case StringMethod::ReplaceAll:
      return methods.replaceAll(a.source, a.pattern, a.newText);
    case StringMethod::Replace:
      return methods.replace(a.source, a.pattern, a.newText);
  }
  return nullptr;
}

}  // namespace host
