// Helpers shared by the field tests: the expected hold/release trace of a
// call with two string arguments, the argument variants of an empty text (a
// zero-length string and a null reference), and bytes shown in hex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reference/hex.h"
#include "tests/support/host_fixture.h"

namespace fields {

using model::Hex;

// The call's trace with the arguments named; a null argument shows as "null",
// so a call with two null arguments still shows its four events in order.
inline std::string Trace(const host::CallRecord& call, const HostString* source,
                         const HostString* separator) {
  if (source == nullptr && separator == nullptr) return EventTrace(call, {});
  if (source == nullptr) return EventTrace(call, {{"separator", separator}});
  if (separator == nullptr) return EventTrace(call, {{"source", source}});
  return EventTrace(call, {{"source", source}, {"separator", separator}});
}

// Two holds, then two releases, in argument order; then the build, if any.
inline std::string ExpectedTrace(const HostString* source, const HostString* separator,
                                 bool build) {
  const std::string s = source == nullptr ? "null" : "source";
  const std::string p = separator == nullptr ? "null" : "separator";
  std::string trace = "lock " + s + ", lock " + p + ", unlock " + s + ", unlock " + p;
  if (build) trace += ", build";
  return trace;
}

// The ways a test passes this text: a host string of it, and for the empty
// text also a null reference.
inline std::vector<HostString*> Variants(std::string_view text,
                                         host::Placement placement = host::Placement::Heap) {
  std::vector<HostString*> variants = {host::NewString(text, placement)};
  if (text.empty()) variants.push_back(nullptr);
  return variants;
}

inline const char* VariantName(const HostString* s) {
  return s == nullptr ? "null" : "string";
}

// The call's build event; null when it made none.
inline const host::StringEvent* BuildEvent(const host::CallRecord& call) {
  for (const host::StringEvent& event : call.events) {
    if (event.kind == host::StringEventKind::Build) return &event;
  }
  return nullptr;
}

}  // namespace fields
