// The host's entry points as the library reaches them: each is looked up by
// name on first use and its address remembered. A null answer is not
// remembered, so a host that gains an entry point later is asked again.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The resolver that REALPluginMain stored; null until then. Written only by
// REALPluginMain, never cleared.
extern HostResolver gHostResolver;

// The cached addresses of the entry points that are used after start-up.
// Written only by host_entry_points.cpp. The registration's slot is null
// until the resolver has answered with an address. The string entry points'
// slots are never null: until the resolver has answered, each holds a
// stand-in of the library's own that asks it (and, given an address, stores
// it and calls it), so that a method's call of the host is one indirect call
// with no test in front.
struct EntryPointSlots {
  void* pluginRegisterMethod;
  BuildStringFunction buildString;
  LockStringFunction lockString;
  UnlockStringFunction unlockString;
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
  gEntryPoints.lockString(s);
}

inline void REALUnlockString(HostString* s) {
  gEntryPoints.unlockString(s);
}

// A new host string holding a copy of length bytes; null (the empty string)
// when the host has no "REALBuildString". With length 0 the bytes are not
// read and may be null.
inline HostString* REALBuildString(const std::uint8_t* bytes, std::uint32_t length) {
  return gEntryPoints.buildString(reinterpret_cast<const char*>(bytes), length);
}
