// Loading the plug-in for the benchmarks; see plugin_session.h. A missing
// method ends the run at once: no figure would mean anything without it.
#include "bench/plugin_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/method_call.h"
#include "host/substitute_host.h"

namespace bench {
namespace {

void* RegisteredFunction(const char* name) {
  const host::Registration* registration = host::FindMethod(name);
  if (registration == nullptr || registration->function == nullptr) {
    std::fprintf(stderr, "bench: the plug-in registers no %s\n", name);
    std::exit(2);
  }
  return registration->function;
}

template <typename Function>
Function As(void* function) {
  return reinterpret_cast<Function>(function);
}

// The methods the started plug-in registered.
StringMethods RegisteredMethods() {
  // The host checks each declaration's parameters and result; a method
  // registered with another shape would be called wrongly below.
  std::vector<std::string> missing = host::MissingMethods();
  if (!missing.empty()) {
    std::fprintf(stderr, "bench: %s is not registered as expected\n", missing.front().c_str());
    std::exit(2);
  }
  StringMethods found{};
  found.countFields = As<CountFieldsMethod>(RegisteredFunction("qor_CountFields"));
  found.nthField = As<NthFieldMethod>(RegisteredFunction("qor_NthField"));
  found.replaceAll = As<ReplaceMethod>(RegisteredFunction("qor_ReplaceAll"));
  found.replace = As<ReplaceMethod>(RegisteredFunction("qor_Replace"));
  found.strError = As<StatusMethod>(RegisteredFunction("qor_StrError"));
  return found;
}

}  // namespace

const StringMethods& LoadStringMethods(const char* path) {
  static StringMethods methods = [path] {
    std::string error;
    if (!host::LoadPluginFile(path, false, &error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      std::exit(2);
    }
    return RegisteredMethods();
  }();
  return methods;
}

const StringMethods& LinkedStringMethods(PluginMainFunction pluginMain) {
  static StringMethods methods = [pluginMain] {
    host::UseLinkedPlugin(pluginMain);
    return RegisteredMethods();
  }();
  return methods;
}

std::string_view View(const HostString* s) {
  if (s == nullptr || s->length == 0) return {};
  return std::string_view(s->buffer + 1, s->length);
}

}  // namespace bench
