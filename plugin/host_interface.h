// The records that cross the boundary with the host, the shapes of the
// functions on both sides of it and the names by which the host's entry
// points are asked for. The host's side of this file is a contract: hosts we
// did not write build these records and call these functions.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QOR_EXPORT __declspec(dllexport)
#else
#define QOR_EXPORT __attribute__((visibility("default")))
#endif

// The host's reference-counted string. The library reads only `buffer` and
// `length`; the text starts one byte into the buffer (the first byte is the
// host's). The other two words belong to the host. A null reference stands
// for the empty string everywhere.
struct HostString {
  std::uint32_t hostWord1;
  const char* buffer;
  std::uint32_t hostWord3;
  std::uint32_t length;
};

// On 32-bit hosts the record is four 32-bit words; on 64-bit builds only the
// address widens and every field keeps its natural alignment.
static_assert(offsetof(HostString, hostWord1) == 0);
static_assert(offsetof(HostString, buffer) == sizeof(void*));
static_assert(offsetof(HostString, hostWord3) == 2 * sizeof(void*));
static_assert(offsetof(HostString, length) == 2 * sizeof(void*) + 4);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostString, buffer) == 4 && offsetof(HostString, length) == 12);
static_assert(sizeof(HostString) == 16);
#else
static_assert(offsetof(HostString, buffer) == 8 && offsetof(HostString, length) == 20);
#endif

// Maps a NUL-terminated entry-point name to its address, or to null when the
// host has no entry point of that name.
using HostResolver = void* (*)(const char* name);

// Registers one method: its function, its setter (always null: none of the
// library's methods is a property) and its declaration in the host's BASIC.
struct MethodDefinition {
  void* function;
  void* setter;
  const char* declaration;
};
static_assert(sizeof(MethodDefinition) == 3 * sizeof(void*));

// The library's one export, called once by the host before any method.
using PluginMainFunction = void (*)(HostResolver resolver);
extern "C" QOR_EXPORT void REALPluginMain(HostResolver resolver);

// The interface version the library announces.
inline constexpr std::int32_t kPluginInterfaceVersion = 5;

// Names given to the resolver, byte for byte.
inline constexpr char kRegisterPluginVersionName[] = "RegisterPluginVersion";
inline constexpr char kPluginRegisterMethodName[] = "PluginRegisterMethod";
inline constexpr char kLockStringName[] = "REALLockString";
inline constexpr char kUnlockStringName[] = "REALUnlockString";
inline constexpr char kBuildStringName[] = "REALBuildString";

// The host's entry points, as the host implements them.
using RegisterPluginVersionFunction = void (*)(std::int32_t version);
using PluginRegisterMethodFunction = void (*)(const MethodDefinition* definition);
using LockStringFunction = void (*)(HostString* string);
using UnlockStringFunction = void (*)(HostString* string);
using BuildStringFunction = HostString* (*)(const char* bytes, std::uint32_t length);

// The method functions, as the host calls them: arguments as plain values in
// declaration order, Integers as 32-bit signed values.
using CheckTypeMethod = void (*)(std::int32_t type);
using StatusMethod = std::int32_t (*)();
using CountFieldsMethod = std::int32_t (*)(HostString* source, HostString* separator);
using NthFieldMethod = HostString* (*)(HostString* source, HostString* separator,
                                       std::int32_t fieldNumber);
using ReplaceMethod = HostString* (*)(HostString* source, HostString* oldString,
                                      HostString* newString);
