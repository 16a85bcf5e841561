// Calling the plug-in's registered methods by name, through the function of
// their registration only, with the argument types their declaration gives.
// Each call opens a CallRecord in State().calls and starts a new allocation
// log for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/substitute_host.h"

namespace host {

struct Value {
  ValueType type = ValueType::None;
  std::int32_t integer = 0;
  HostString* string = nullptr;
};

Value Integer(std::int32_t value);
Value String(HostString* value);

// Calls the method; false, with a message, when it is not registered or the
// arguments do not fit its declaration.
bool CallMethod(std::string_view name, std::span<const Value> arguments, Value* result,
                std::string* error);

// The record of the most recent call (aborts when there was none).
const CallRecord& LastCall();

// The sizes of the call's requests (malloc, calloc, realloc), in order: what
// the tests and fuzz targets compare with the sizes the sizing rules predict.
std::vector<std::size_t> RequestSizes(const CallRecord& call);

// The six methods. Each aborts with a message when its method is not
// registered with the expected declaration: a host cannot go on without it.
void StrCheckType(std::int32_t type);
std::int32_t StrError();
std::int32_t CountFields(HostString* source, HostString* separator);
HostString* NthField(HostString* source, HostString* separator, std::int32_t fieldNumber);
HostString* ReplaceAll(HostString* source, HostString* oldString, HostString* newString);
HostString* Replace(HostString* source, HostString* oldString, HostString* newString);

// The names of the six methods that are not registered with their expected
// parameters and result; empty when the plug-in is complete.
std::vector<std::string> MissingMethods();

}  // namespace host
