// Calls through the registered functions; see method_call.h. The function
// pointer is cast to the shape that the declaration names, so a method is
// called exactly as the host's BASIC would call it.
#include "host/method_call.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace host {
namespace {

// One method this host relies on, with the types its registration must declare. Parameter names
// are not part of the check.
struct Expected {
  const char* name;
  std::vector<ValueType> parameters;
  ValueType result;
};

const std::vector<Expected>& ExpectedMethods() {
  using enum ValueType;
  static const std::vector<Expected> methods = {
      {"qor_StrCheckType", {Integer}, None},
      {"qor_StrError", {}, Integer},
      {"qor_CountFields", {String, String}, Integer},
      {"qor_NthField", {String, String, Integer}, String},
      {"qor_ReplaceAll", {String, String, String}, String},
      {"qor_Replace", {String, String, String}, String},
  };
  return methods;
}

// A key such as "SSI:S" for the parameter and result types.
std::string Shape(const Declaration& declaration) {
  // Parameters can be treated as Integer or else String, because ParseType yields nothing else;
  // only the result may be None, written 'v'. NthField's declaration gives "SSI:S", and
  // StrError's, with no parameters, ":I".
  std::string key;
  for (const Parameter& parameter : declaration.parameters)
    key += parameter.type == ValueType::Integer ? 'I' : 'S';
  key += ':';
  const ValueType result = declaration.result;
  key += result == ValueType::Integer ? 'I' : result == ValueType::String ? 'S' : 'v';
  return key;
}

std::vector<ValueType> TypesOf(const Declaration& declaration) {
  std::vector<ValueType> types;
  for (const Parameter& parameter : declaration.parameters) types.push_back(parameter.type);
  return types;
}

// The cast checks nothing, and calling through the wrong function type is undefined behaviour.
// Invoke therefore picks the type from a shape key that CallMethod built from the declaration and
// passed through Supported.
template <typename Function>
Function As(void* function) {
  return reinterpret_cast<Function>(function);
}

// Runs the function with the arguments; the shape has been checked.
Value Invoke(void* function, const std::string& shape, std::span<const Value> a) {
  // Stays default-built for "I:v", the one shape without a result.
  Value result;
  if (shape == "I:v") {
    As<void (*)(std::int32_t)>(function)(a[0].integer);
  } else if (shape == ":I") {
    result = Integer(As<std::int32_t (*)()>(function)());
  } else if (shape == "SS:I") {
    result =
        Integer(As<std::int32_t (*)(HostString*, HostString*)>(function)(a[0].string, a[1].string));
  } else if (shape == "SSI:S") {
    result = String(As<HostString* (*)(HostString*, HostString*, std::int32_t)>(function)(
        a[0].string, a[1].string, a[2].integer));
  } else if (shape == "SSS:S") {
    result = String(As<HostString* (*)(HostString*, HostString*, HostString*)>(function)(
        a[0].string, a[1].string, a[2].string));
  }
  return result;
}

// Must list exactly the shapes that Invoke handles. One added only here would pass the check, and
// Invoke would then return an empty result without calling the method.
bool Supported(const std::string& shape) {
  return shape == "I:v" || shape == ":I" || shape == "SS:I" || shape == "SSI:S" || shape == "SSS:S";
}

// For callers that cannot go on without the call. It aborts when CallMethod refuses the name, the
// arguments or the shape; an error that the method itself reports through its status does not end
// up here.
Value MustCall(const char* name, std::initializer_list<Value> arguments) {
  Value result;
  std::string error;
  if (!CallMethod(name, {arguments.begin(), arguments.size()}, &result, &error)) {
    std::fprintf(stderr, "host: %s\n", error.c_str());
    std::abort();
  }
  return result;
}

}  // namespace

Value Integer(std::int32_t value) {
  return {ValueType::Integer, value, nullptr};
}
Value String(HostString* value) {
  return {ValueType::String, 0, value};
}

// Returns false only before the method has run: then *result is unchanged and no call record is
// added. Once the method is invoked the answer is true, whatever the method made of its arguments.
bool CallMethod(std::string_view name, std::span<const Value> arguments, Value* result,
                std::string* error) {
  const Registration* registration = FindMethod(name);
  if (registration == nullptr) {
    *error = std::string(name) + " is not registered";
    return false;
  }
  const Declaration& declaration = registration->parsed;
  if (arguments.size() != declaration.parameters.size()) {
    *error = std::string(name) + " takes " + std::to_string(declaration.parameters.size()) +
             " arguments";
    return false;
  }
  // The count was compared first, so both lists can be indexed together. This check also lets
  // Invoke read the integer or string member without looking at the type again.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].type != declaration.parameters[i].type) {
      *error = std::string(name) + ": argument " + declaration.parameters[i].name + " must be " +
               ValueTypeName(declaration.parameters[i].type);
      return false;
    }
  }
  const std::string shape = Shape(declaration);
  if (!Supported(shape)) {
    *error = std::string(name) + " has a declaration this host cannot call";
    return false;
  }
  // The record is added before the plug-in is entered, so the host's own allocations for it are
  // not counted as the plug-in's.
  HostState& state = State();
  state.calls.emplace_back();
  state.calls.back().method = std::string(name);
  // Room for the holds, releases and build of three arguments at once.
  state.calls.back().events.reserve(8);
  // Must come before EnterPlugin: it starts a fresh log, so that the requests, foreign frees and
  // page commits read below belong to this call alone.
  BeginAllocationLog();
  state.callInProgress = true;
  EnterPlugin();
  *result = Invoke(registration->function, shape, arguments);
  // Must come before the record is filled in, since copying the log allocates memory that would
  // otherwise be watched as a request of the plug-in.
  LeavePlugin();
  state.callInProgress = false;
  CallRecord& call = state.calls.back();
  // Copied because the next call starts the log anew.
  call.allocations = AllocationLog();
  // Unlike the two counts after it, this one is not limited to the current log: a block still held
  // from an earlier call is included.
  call.liveBlocksAfter = LiveBlockCount();
  call.foreignFrees = ForeignFreeCount();
  call.pageCommits = PageCommitCount();
  return true;
}

// Gives the record of the last call that reached its method; one that CallMethod refused leaves
// the earlier record in place. Aborts when there is none.
const CallRecord& LastCall() {
  if (State().calls.empty()) {
    std::fprintf(stderr, "host: no method has been called\n");
    std::abort();
  }
  return State().calls.back();
}

// Keeps the order of the log and includes requests that failed, since only the kind is looked at.
// A calloc appears as count times size.
std::vector<std::size_t> RequestSizes(const CallRecord& call) {
  std::vector<std::size_t> sizes;
  for (const AllocationEvent& event : call.allocations) {
    if (event.kind != AllocationKind::Free) sizes.push_back(event.size);
  }
  return sizes;
}

// This and the wrappers below go through MustCall, so each adds a call record that LastCall can
// then return, StrError included: look at a method's record before asking for its status.
void StrCheckType(std::int32_t type) {
  MustCall("qor_StrCheckType", {Integer(type)});
}
std::int32_t StrError() {
  return MustCall("qor_StrError", {}).integer;
}

std::int32_t CountFields(HostString* source, HostString* separator) {
  return MustCall("qor_CountFields", {String(source), String(separator)}).integer;
}

HostString* NthField(HostString* source, HostString* separator, std::int32_t fieldNumber) {
  return MustCall("qor_NthField", {String(source), String(separator), Integer(fieldNumber)}).string;
}

HostString* ReplaceAll(HostString* source, HostString* oldString, HostString* newString) {
  return MustCall("qor_ReplaceAll", {String(source), String(oldString), String(newString)}).string;
}

HostString* Replace(HostString* source, HostString* oldString, HostString* newString) {
  return MustCall("qor_Replace", {String(source), String(oldString), String(newString)}).string;
}

// Goes through the whole table instead of stopping at the first mismatch, so that a message can
// name them all. A method registered with other types is listed just like one not registered.
std::vector<std::string> MissingMethods() {
  std::vector<std::string> missing;
  for (const Expected& expected : ExpectedMethods()) {
    const Registration* registration = FindMethod(expected.name);
    if (registration == nullptr || TypesOf(registration->parsed) != expected.parameters ||
        registration->parsed.result != expected.result)
      missing.push_back(expected.name);
  }
  return missing;
}

}  // namespace host
