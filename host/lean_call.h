// The streaming call path of the substitute host: the registered functions
// taken once from their registrations and called directly, with a source
// string that is pointed at each new text in turn instead of being made
// afresh, and results that can be one record reused from call to call.
// Nothing is logged and nothing is copied on the way in, and a result that is
// a piece of the source is not copied on the way out, so a tool that passes
// millions of lines pays little more than the method itself. Tests that look
// at holds, builds and allocations use method_call.h instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/substitute_host.h"

namespace host {

// The six methods as the host calls them, taken from their registrations.
struct LeanMethods {
  CheckTypeMethod checkType = nullptr;
  StatusMethod strError = nullptr;
  CountFieldsMethod countFields = nullptr;
  NthFieldMethod nthField = nullptr;
  ReplaceMethod replaceAll = nullptr;
  ReplaceMethod replace = nullptr;
};

// Fills methods from the registrations; false, with the names of those that
// are missing or registered with another shape, when the plug-in lacks any.
bool PrepareLeanMethods(LeanMethods* methods, std::string* error);

// A host string made once and re-aimed at one text after another. The text
// must have one readable byte in front of it (the host's byte: the library
// never reads it, but the record says the text begins one byte into the
// buffer) and stay in place while a method runs on it.
struct ReusableSource {
  HostString* string = nullptr;  // made by NewString, freed by ReleaseSource
};

ReusableSource MakeReusableSource();
void ReleaseSource(ReusableSource* source);

// Inline: a tool aims the source once for every line it passes.
inline void AimSource(ReusableSource* source, const char* text, std::uint32_t length) {
  // An empty text may come without an address; it still gets a buffer
  // with a host byte, so that no pointer is ever formed before null.
  static constexpr char kEmpty[2] = {'\xA5', 0};
  source->string->buffer = length == 0 ? kEmpty : text - 1;
  source->string->length = length;
}

// From now on the result of every lean call is the host's one reused result
// record, valid until the next lean call and only while the source's text
// stays in place (a field, or a replacement that changed nothing, points
// into it). The library keeps no reference to a result once it has
// returned, so the host may take the record back at the next build.
void ReuseResultsFor(const ReusableSource* source);
void StopReusingResults();

// Gives back a lean call's result: frees it, or nothing for null and for
// the reused record.
void ReleaseResult(HostString* result);

// The text of a result (or of any host string); empty for null.
inline std::string_view TextOf(const HostString* s) {
  return s == nullptr ? std::string_view() : std::string_view(s->buffer + 1, s->length);
}

}  // namespace host
