// Lazy resolution of the host's entry points; see host_entry_points.h.
#include "plugin/host_entry_points.h"

HostResolver gHostResolver = nullptr;

namespace {

// The entry point of that name, or null: asked of the resolver every time,
// since a null answer is not remembered.
template <typename Function>
Function AskResolver(const char* name) {
  if (gHostResolver == nullptr) return nullptr;
  return reinterpret_cast<Function>(gHostResolver(name));
}

// The stand-ins in the string entry points' slots until the resolver gives
// an address: each asks, and with an answer stores it and makes the call.
HostString* BuildOnFirstUse(const char* bytes, std::uint32_t length) {
  const auto build = AskResolver<BuildStringFunction>(kBuildStringName);
  if (build == nullptr) return nullptr;
  gEntryPoints.buildString = build;
  return build(bytes, length);
}

void LockOnFirstUse(HostString* s) {
  const auto lock = AskResolver<LockStringFunction>(kLockStringName);
  if (lock == nullptr) return;
  gEntryPoints.lockString = lock;
  lock(s);
}

void UnlockOnFirstUse(HostString* s) {
  const auto unlock = AskResolver<UnlockStringFunction>(kUnlockStringName);
  if (unlock == nullptr) return;
  gEntryPoints.unlockString = unlock;
  unlock(s);
}

}  // namespace

EntryPointSlots gEntryPoints = {nullptr, &BuildOnFirstUse, &LockOnFirstUse, &UnlockOnFirstUse};

void RegisterMethod(const MethodDefinition* definition) {
  auto registerMethod = ResolveEntryPoint<PluginRegisterMethodFunction>(
      gEntryPoints.pluginRegisterMethod, kPluginRegisterMethodName);
  if (registerMethod != nullptr) registerMethod(definition);
}
