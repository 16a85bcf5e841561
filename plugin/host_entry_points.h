// The host's entry points as the library reaches them: each is looked up by
// name on first use and its address remembered. A null answer is not
// remembered, so a host that gains an entry point later is asked again.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The resolver that REALPluginMain stored; null until then. Written only by
// REALPluginMain, never cleared.
extern HostResolver gHostResolver;

// The cached addresses of the entry points that are used after start-up, null
// until the resolver has answered with an address. Written only by
// ResolveEntryPoint.
struct EntryPointSlots {
  void* pluginRegisterMethod;
  void* buildString;
  void* lockString;
  void* unlockString;
};
extern EntryPointSlots gEntryPoints;

// The entry point in slot, asked of the resolver by name while the slot is
// null.
template <typename Function>
inline Function ResolveEntryPoint(void*& slot, const char* name) {
  if (slot == nullptr && gHostResolver != nullptr) slot = gHostResolver(name);
  return reinterpret_cast<Function>(slot);
}

// Registers one method; without "PluginRegisterMethod" the record is skipped.
void RegisterMethod(const MethodDefinition* definition);

// Takes and releases one hold on a host string (null included); a host
// without the entry point gets no call. Inline, as REALBuildString: every
// method takes two or three holds, and a call for each weighs on a short
// record.
inline void REALLockString(HostString* s) {
  auto lock = ResolveEntryPoint<LockStringFunction>(gEntryPoints.lockString, kLockStringName);
  if (lock != nullptr) lock(s);
}

inline void REALUnlockString(HostString* s) {
  auto unlock =
      ResolveEntryPoint<UnlockStringFunction>(gEntryPoints.unlockString, kUnlockStringName);
  if (unlock != nullptr) unlock(s);
}

// A new host string holding a copy of length bytes; null (the empty string)
// when the host has no "REALBuildString". With length 0 the bytes are not
// read and may be null.
inline HostString* REALBuildString(const std::uint8_t* bytes, std::uint32_t length) {
  auto build = ResolveEntryPoint<BuildStringFunction>(gEntryPoints.buildString, kBuildStringName);
  if (build == nullptr) return nullptr;
  return build(reinterpret_cast<const char*>(bytes), length);
}
