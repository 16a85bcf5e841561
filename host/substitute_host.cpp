// The substitute host's state, resolver, entry points and strings; see
// substitute_host.h. The entry points leave the plug-in's allocation watch
// while they run, so that only the plug-in's own requests are counted.
#include "host/substitute_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/guarded_memory.h"

namespace host {
namespace {

constexpr std::uint32_t kStringTag = 0x4A53514Fu;  // hostWord3 of a live string: "OQSJ"

// One string the host made: the record, and the buffer that holds the host
// byte and then exactly the text.
struct StringBlock {
  HostString record;
  GuardedBlock memory;
};

struct Host {
  HostState state;
  std::vector<std::unique_ptr<StringBlock>> strings;
};

Host& TheHost() {
  static Host h;
  return h;
}

// Entry points run with the watch off: they are the host's code.
struct HostSide {
  HostSide() { LeavePlugin(); }
  ~HostSide() { EnterPlugin(); }
  HostSide(const HostSide&) = delete;
  HostSide& operator=(const HostSide&) = delete;
};

// The record of the method call in progress; a plug-in function called
// without the host's CallMethod is not logged.
CallRecord* CurrentCall() {
  HostState& state = TheHost().state;
  return state.callInProgress && !state.calls.empty() ? &state.calls.back() : nullptr;
}

void NoteError(const std::string& message) {
  if (CallRecord* call = CurrentCall()) call->errors.push_back(message);
}

void LogEvent(StringEventKind kind, HostString* s, const char* address, std::string bytes) {
  if (CallRecord* call = CurrentCall())
    call->events.push_back({kind, s, address, std::move(bytes)});
}

// A hold or release outside a logged call (the streaming path) costs no
// event record at all.
void LogHold(StringEventKind kind, HostString* s) {
  if (TheHost().state.callInProgress) LogEvent(kind, s, nullptr, {});
}

// The host's own record of a string it made, or null for anything else.
StringBlock* FindBlock(const HostString* s) {
  for (auto& block : TheHost().strings) {
    if (&block->record == s) return block.get();
  }
  return nullptr;
}

HostString* MakeString(std::string_view bytes, Placement placement, std::uint32_t length) {
  auto block = std::make_unique<StringBlock>();
  // The host byte, the text, and the padding that LengthPlusOne asks for.
  std::size_t size = 1 + std::max<std::size_t>(bytes.size(), length);
  block->memory = AllocateGuarded(size, placement == Placement::GuardPage);
  auto* buffer = static_cast<char*>(block->memory.data);
  buffer[0] = '\xA5';  // the host's byte: never part of the text
  if (!bytes.empty()) std::memcpy(buffer + 1, bytes.data(), bytes.size());
  // Only the padding past the text is cleared: the text is written once.
  std::memset(buffer + 1 + bytes.size(), 0, size - 1 - bytes.size());
  block->record = {0, buffer, kStringTag, length};
  HostString* s = &block->record;
  TheHost().strings.push_back(std::move(block));
  return s;
}

void HostRegisterPluginVersion(std::int32_t version) {
  HostSide side;
  TheHost().state.versions.push_back(version);
}

void HostPluginRegisterMethod(const MethodDefinition* definition) {
  HostSide side;
  Registration registration{definition->function,
                            definition->setter,
                            definition->declaration == nullptr ? "" : definition->declaration,
                            {}};
  registration.parsed = ParseDeclaration(registration.declaration);
  TheHost().state.registrations.push_back(std::move(registration));
}

void HostLockString(HostString* s) {
  HostSide side;
  LogHold(StringEventKind::Lock, s);
  if (s == nullptr) return;
  StringBlock* block = FindBlock(s);
  if (block == nullptr || s->hostWord3 != kStringTag) {
    NoteError("REALLockString on a string the host did not make");
    return;
  }
  ++s->hostWord1;
}

void HostUnlockString(HostString* s) {
  HostSide side;
  LogHold(StringEventKind::Unlock, s);
  if (s == nullptr) return;
  StringBlock* block = FindBlock(s);
  if (block == nullptr || s->hostWord3 != kStringTag) {
    NoteError("REALUnlockString on a string the host did not make");
    return;
  }
  if (s->hostWord1 == 0) {
    NoteError("REALUnlockString without a hold");
    return;
  }
  --s->hostWord1;
}

HostString* HostBuildString(const char* bytes, std::uint32_t length) {
  HostSide side;
  // With length 0 the address may be null and is not read.
  const std::string_view text = length == 0 ? std::string_view() : std::string_view(bytes, length);
  HostString* s = nullptr;
  switch (TheHost().state.build) {
    case BuildBehaviour::Normal:
      s = MakeString(text, Placement::Heap, length);
      break;
    case BuildBehaviour::ReturnNull:
      break;
    case BuildBehaviour::LengthPlusOne:
      s = MakeString(text, Placement::Heap, length + 1);
      break;
  }
  // Only a logged method call keeps a copy of the bytes.
  if (CurrentCall() != nullptr) LogEvent(StringEventKind::Build, s, bytes, std::string(text));
  return s;
}

void* Resolve(const char* name) {
  HostSide side;
  HostState& state = TheHost().state;
  std::string key = name == nullptr ? "" : name;
  state.resolverQueries.push_back(key);
  if (state.rules.missing.count(key) != 0) return nullptr;
  auto pending = state.rules.nullFirst.find(key);
  if (pending != state.rules.nullFirst.end() && pending->second > 0) {
    --pending->second;
    return nullptr;
  }
  if (key == kRegisterPluginVersionName) return reinterpret_cast<void*>(&HostRegisterPluginVersion);
  if (key == kPluginRegisterMethodName) return reinterpret_cast<void*>(&HostPluginRegisterMethod);
  if (key == kLockStringName) return reinterpret_cast<void*>(&HostLockString);
  if (key == kUnlockStringName) return reinterpret_cast<void*>(&HostUnlockString);
  if (key == kBuildStringName) return reinterpret_cast<void*>(&HostBuildString);
  return nullptr;
}

}  // namespace

HostResolver TheResolver() {
  return &Resolve;
}

HostState& State() {
  return TheHost().state;
}

void ResetHost() {
  for (auto& block : TheHost().strings) FreeGuarded(&block->memory);
  TheHost().strings.clear();
  TheHost().state = HostState{};
}

const Registration* FindMethod(std::string_view name) {
  for (const Registration& registration : TheHost().state.registrations) {
    if (registration.parsed.valid && registration.parsed.name == name) return &registration;
  }
  return nullptr;
}

HostString* NewString(std::string_view bytes, Placement placement) {
  if (bytes.size() > UINT32_MAX) {
    std::fprintf(stderr, "host: a string of %zu bytes does not fit in a host string\n",
                 bytes.size());
    std::abort();
  }
  return MakeString(bytes, placement, static_cast<std::uint32_t>(bytes.size()));
}

std::string Bytes(const HostString* s) {
  if (s == nullptr) return {};
  return std::string(s->buffer + 1, s->length);
}

std::int32_t HoldCount(const HostString* s) {
  return s == nullptr ? 0 : static_cast<std::int32_t>(s->hostWord1);
}

bool IsHostString(const HostString* s) {
  return s != nullptr && FindBlock(s) != nullptr;
}

std::vector<const HostString*> UnbalancedStrings() {
  std::vector<const HostString*> unbalanced;
  for (auto& block : TheHost().strings) {
    if (block->record.hostWord1 != 0) unbalanced.push_back(&block->record);
  }
  return unbalanced;
}

void FreeString(HostString* s) {
  auto& strings = TheHost().strings;
  for (auto it = strings.begin(); it != strings.end(); ++it) {
    if (&(*it)->record == s) {
      FreeGuarded(&(*it)->memory);
      strings.erase(it);
      return;
    }
  }
}

}  // namespace host
