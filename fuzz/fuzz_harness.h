// What the four fuzz targets share: an input cut into the arguments of one
// string method and the host's behaviour for the call, the substitute host
// with the library linked in, and the checks every call must pass whatever
// its arguments. A failed check prints the cut-up input and aborts, so that
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/method_call.h"
#include "host/substitute_host.h"

namespace fuzz {

// Prints what failed and the input, then aborts.
[[noreturn]] void Fail(const Input& input, const std::string& what);

#define FUZZ_CHECK(input, condition, what)       \
  do {                                           \
    if (!(condition)) ::fuzz::Fail(input, what); \
  } while (false)

// The plug-in linked in and connected, once per process.
void ConnectOnce();

// A host string for an argument: null for an empty text when the input asks
// for it. EndInput frees it.
HostString* Argument(const Input& input, const std::string& bytes);

// Sets the CheckType and the host's build behaviour for the input; the
// failure rule is applied by Call.
void BeginInput(const Input& input);

// Runs one method call under the input's failure rule (or none when
// withFailures is false) and takes its record out of the host's log (later
// calls would move it).
template <typename Work>
host::CallRecord Call(const Input& input, bool withFailures, Work work);

// Frees the input's strings and the results, forgets the call log and puts
// the host back to normal building.
void EndInput();

// Keeps a result string to be freed by EndInput (null is ignored).
void KeepResult(HostString* result);

// A host string's text where it lies ("" for null), to compare without a
// copy.
std::string_view Text(const HostString* s);

// The mode the model gives the pattern, and the model's accepted matches.
std::int16_t ModelMode(const Input& input);
const std::vector<std::uint32_t>& ModelMatches(const Input& input);

// The engine's own view of the scan, driven directly: ClassifyPattern agrees
// with the model, and every accepted match lies inside the source, after the
// previous one, on a character boundary counted from the previous match's end
// (any offset in mode 0), and in the model's place. Only for a non-empty
// source and pattern.
void CheckEngineScan(const Input& input);

// What every call leaves behind: one hold and one release per string
// argument, in argument order, releases after the holds and builds where
// said; no block left, no foreign free, no host misuse, no string still
// held; CheckType used up when it was 1; ReplaceFirstOnly back at 0.
void CheckBoundary(const Input& input, const host::CallRecord& call,
                   const std::vector<HostString*>& arguments, std::size_t builds,
                   bool buildBeforeRelease);

// The sizes of the requests in the call, from the host.
using host::RequestSizes;

// Whether the failure rule refuses request k (from 1).
bool Refused(const Input& input, std::size_t k);

// The scan's own memory in the field methods: in mode 5 the two scratch
// buffers of m + 1 bytes each, both requested even when the first is
// refused, appended to *requests. True when either is refused (the method
// then ends with kStatusOutOfMemory).
bool ScratchBuffersRefused(const Input& input, std::vector<std::size_t>* requests);

// Implementation of Call.
void ApplyFailureRule(const Input& input, bool withFailures);
void ClearFailureRule();

template <typename Work>
host::CallRecord Call(const Input& input, bool withFailures, Work work) {
  ApplyFailureRule(input, withFailures);
  work();
  ClearFailureRule();
  host::LastCall();  // aborts when the work called no method
  host::CallRecord record = std::move(host::State().calls.back());
  host::State().calls.pop_back();
  return record;
}

}  // namespace fuzz
