// Lazy resolution of the host's entry points; see host_entry_points.h.
#include "plugin/host_entry_points.h"

HostResolver gHostResolver = nullptr;

namespace {

// The cached addresses of the entry points that are used after start-up, null
// until the resolver has answered with an address. Written only by Resolve.
struct EntryPointSlots {
  void* pluginRegisterMethod;
  void* buildString;
  void* lockString;
  void* unlockString;
};
EntryPointSlots gEntryPoints = {nullptr, nullptr, nullptr, nullptr};

// The slot's address, asking the resolver while the slot is still empty.
template <typename Function>
Function Resolve(void*& slot, const char* name) {
  if (slot == nullptr && gHostResolver != nullptr) slot = gHostResolver(name);
  return reinterpret_cast<Function>(slot);
}

}  // namespace

void RegisterMethod(const MethodDefinition* definition) {
  auto registerMethod = Resolve<PluginRegisterMethodFunction>(gEntryPoints.pluginRegisterMethod,
                                                              kPluginRegisterMethodName);
  if (registerMethod != nullptr) registerMethod(definition);
}

void REALLockString(HostString* s) {
  auto lock = Resolve<LockStringFunction>(gEntryPoints.lockString, kLockStringName);
  if (lock != nullptr) lock(s);
}

void REALUnlockString(HostString* s) {
  auto unlock = Resolve<UnlockStringFunction>(gEntryPoints.unlockString, kUnlockStringName);
  if (unlock != nullptr) unlock(s);
}

HostString* REALBuildString(const std::uint8_t* bytes, std::uint32_t length) {
  auto build = Resolve<BuildStringFunction>(gEntryPoints.buildString, kBuildStringName);
  if (build == nullptr) return nullptr;
  return build(reinterpret_cast<const char*>(bytes), length);
}
