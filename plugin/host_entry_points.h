// The host's entry points as the library reaches them: each is looked up by
// name on first use and its address remembered. A null answer is not
// remembered, so a host that gains an entry point later is asked again.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The resolver that REALPluginMain stored; null until then. Written only by
// REALPluginMain, never cleared.
extern HostResolver gHostResolver;

// Registers one method; without "PluginRegisterMethod" the record is skipped.
void RegisterMethod(const MethodDefinition* definition);

// Takes and releases one hold on a host string (null included); a host
// without the entry point gets no call.
void REALLockString(HostString* s);
void REALUnlockString(HostString* s);

// A new host string holding a copy of length bytes; null (the empty string)
// when the host has no "REALBuildString". With length 0 the bytes are not
// read and may be null.
HostString* REALBuildString(const std::uint8_t* bytes, std::uint32_t length);
