// The streaming call path; see lean_call.h. The reusable source keeps the
// block NewString gave it, so the host still knows it as its own string and
// its holds are counted as any other's; only the record's text address and
// length move.
#include "host/lean_call.h"

#include "host/method_call.h"

namespace host {
namespace {

template <typename Function>
Function As(void* function) {
  return reinterpret_cast<Function>(function);
}

void* FunctionOf(const char* name) {
  const Registration* registration = FindMethod(name);
  return registration == nullptr ? nullptr : registration->function;
}

}  // namespace

bool PrepareLeanMethods(LeanMethods* methods, std::string* error) {
  // The shapes are checked once here, as CallMethod checks them per call.
  const std::vector<std::string> missing = MissingMethods();
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    *error = "it does not register " + names + " as expected";
    return false;
  }
  methods->checkType = As<CheckTypeMethod>(FunctionOf("qor_StrCheckType"));
  methods->strError = As<StatusMethod>(FunctionOf("qor_StrError"));
  methods->countFields = As<CountFieldsMethod>(FunctionOf("qor_CountFields"));
  methods->nthField = As<NthFieldMethod>(FunctionOf("qor_NthField"));
  methods->replaceAll = As<ReplaceMethod>(FunctionOf("qor_ReplaceAll"));
  methods->replace = As<ReplaceMethod>(FunctionOf("qor_Replace"));
  return true;
}

ReusableSource MakeReusableSource() {
  return {NewString({})};
}

void ReleaseSource(ReusableSource* source) {
  // Results may point into the source's text: they stop with it.
  StopReusingResults();
  if (source->string != nullptr) FreeString(source->string);
  source->string = nullptr;
}

void ReuseResultsFor(const ReusableSource* source) {
  ReuseResults(true, source->string);
}

void StopReusingResults() {
  ReuseResults(false, nullptr);
}

void ReleaseResult(HostString* result) {
  if (result != nullptr && !IsReusedResult(result)) FreeString(result);
}

}  // namespace host
