// A library that loads like the plug-in and calls back like it, but registers
// only qor_StrError: qor must refuse it by name instead of calling methods
// that are not there.
#include <cstdint>

#include "plugin/host_interface.h"

namespace {

std::int32_t Status() {
  return 0;
}

}  // namespace

extern "C" QOR_EXPORT void REALPluginMain(HostResolver resolver) {
  auto announce =
      reinterpret_cast<RegisterPluginVersionFunction>(resolver(kRegisterPluginVersionName));
  auto registerMethod =
      reinterpret_cast<PluginRegisterMethodFunction>(resolver(kPluginRegisterMethodName));
  if (announce != nullptr) announce(kPluginInterfaceVersion);
  static const MethodDefinition kStatusMethod = {reinterpret_cast<void*>(&Status), nullptr,
                                                 "qor_StrError as Integer"};
  if (registerMethod != nullptr) registerMethod(&kStatusMethod);
}
