// Lazy resolution of the host's entry points; see host_entry_points.h.
#include "plugin/host_entry_points.h"

HostResolver gHostResolver = nullptr;

EntryPointSlots gEntryPoints = {nullptr, nullptr, nullptr, nullptr};

void RegisterMethod(const MethodDefinition* definition) {
  auto registerMethod = ResolveEntryPoint<PluginRegisterMethodFunction>(
      gEntryPoints.pluginRegisterMethod, kPluginRegisterMethodName);
  if (registerMethod != nullptr) registerMethod(definition);
}
