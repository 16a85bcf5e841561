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

// The one result record of streaming builds (see ReuseResults).
struct ReusedResult {
  bool on = false;
  const HostString* lender = nullptr;  // whose text a result may point into
  HostString record{};
  GuardedBlock memory;            // the record's own buffer: host byte, then text
  std::size_t capacity = 0;       // text bytes the own buffer holds
  BuiltBytesSink sink = nullptr;  // where built bytes go instead, when set
  void* sinkContext = nullptr;
};

struct Host {
  HostState state;
  std::vector<std::unique_ptr<StringBlock>> strings;
  ReusedResult reused;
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

// Whether a hold or release in a logged call names a string of this host:
// checked against every string made, so that a test sees any misuse.
bool KnownString(const HostString* s) {
  if (s == &TheHost().reused.record) return true;
  return FindBlock(s) != nullptr && s->hostWord3 == kStringTag;
}

// A hold or release outside a logged call: the streaming path, whose
// arguments are the host's own strings by construction. The record's tag is
// check enough, nothing is logged and nothing is allocated, so the call
// costs a few instructions. Gives false when the call is a logged one.
bool StreamingHold(const Host& h, HostString* s, bool take) {
  if (h.state.callInProgress) return false;
  if (s == nullptr || s->hostWord3 != kStringTag) return true;
  if (take) {
    ++s->hostWord1;
  } else if (s->hostWord1 > 0) {
    --s->hostWord1;
  }
  return true;
}

// A streaming build: the reused record aimed at bytes inside the lender's
// text, or at its own buffer holding a copy of them.
HostString* BuildReused(ReusedResult* result, const char* bytes, std::uint32_t length) {
  ReusedResult& reused = *result;
  const HostString* lender = reused.lender;
  static const char kEmpty[2] = {'\xA5', 0};
  if (length == 0) {
    reused.record = {0, kEmpty, kStringTag, 0};
    return &reused.record;
  }
  if (lender != nullptr) {
    // Compared as numbers: the bytes may belong to any buffer, and only
    // those that lie wholly inside the lender's text are borrowed.
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    const auto from = reinterpret_cast<std::uintptr_t>(lender->buffer + 1);
    if (at >= from && at - from <= lender->length && length <= lender->length - (at - from)) {
      reused.record = {0, bytes - 1, kStringTag, length};
      return &reused.record;
    }
  }
  if (reused.sink != nullptr) {
    HostSide side;
    reused.sink(reused.sinkContext, bytes, length);
    // The length the plug-in asked for, which it checks; the text is its
    // own buffer, gone once the method returns.
    reused.record = {0, bytes - 1, kStringTag, length};
    return &reused.record;
  }
  if (length > reused.capacity) {
    // Doubling keeps a run of growing short results to a few allocations;
    // past 1 MiB the buffer grows to the result's size alone, so that it
    // never holds much more than the longest result.
    constexpr std::size_t kDoublingLimit = 1 << 20;
    const std::size_t capacity =
        std::max<std::size_t>(length, std::min(2 * reused.capacity, kDoublingLimit));
    // Only this step allocates: it runs as the host's code, outside the
    // plug-in's allocation watch.
    HostSide side;
    FreeGuarded(&reused.memory);
    reused.memory = AllocateGuarded(1 + capacity, false);
    static_cast<char*>(reused.memory.data)[0] = '\xA5';
    reused.capacity = capacity;
  }
  char* buffer = static_cast<char*>(reused.memory.data);
  std::memcpy(buffer + 1, bytes, length);
  reused.record = {0, buffer, kStringTag, length};
  return &reused.record;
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

// The host as the streaming holds reach it, without the guard of
// TheHost's static: null only while static objects are still being made.
Host* const streamingHost = &TheHost();

// A hold or release the short way did not take: a logged method call,
// whose every string is checked against the host's own.
[[gnu::noinline]] void CheckedHold(HostString* s, bool take) {
  if (StreamingHold(TheHost(), s, take)) return;
  HostSide side;
  LogHold(take ? StringEventKind::Lock : StringEventKind::Unlock, s);
  if (s == nullptr) return;
  if (!KnownString(s)) {
    NoteError(take ? "REALLockString on a string the host did not make"
                   : "REALUnlockString on a string the host did not make");
    return;
  }
  if (take) {
    ++s->hostWord1;
    return;
  }
  if (s->hostWord1 == 0) {
    NoteError("REALUnlockString without a hold");
    return;
  }
  --s->hostWord1;
}

// The entry points keep the streaming case apart from the checked one, so
// that a streaming hold costs a few tests and an increment, with no frame.
void HostLockString(HostString* s) {
  if (streamingHost != nullptr && StreamingHold(*streamingHost, s, /*take=*/true)) return;
  CheckedHold(s, /*take=*/true);
}

void HostUnlockString(HostString* s) {
  if (streamingHost != nullptr && StreamingHold(*streamingHost, s, /*take=*/false)) return;
  CheckedHold(s, /*take=*/false);
}

HostString* HostBuildString(const char* bytes, std::uint32_t length) {
  Host& h = TheHost();
  const bool logged = h.state.callInProgress;
  if (!logged && h.reused.on && h.state.build == BuildBehaviour::Normal) {
    return BuildReused(&h.reused, bytes, length);
  }
  HostSide side;
  // With length 0 the address may be null and is not read.
  const std::string_view text = length == 0 ? std::string_view() : std::string_view(bytes, length);
  HostString* s = nullptr;
  switch (h.state.build) {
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
  if (logged) LogEvent(StringEventKind::Build, s, bytes, std::string(text));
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
  FreeGuarded(&TheHost().reused.memory);
  TheHost().reused = ReusedResult{};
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
  return s != nullptr && (FindBlock(s) != nullptr || IsReusedResult(s));
}

void ReuseResults(bool on, const HostString* lender) {
  TheHost().reused.on = on;
  TheHost().reused.lender = on ? lender : nullptr;
}

void SendBuiltBytesTo(BuiltBytesSink sink, void* context) {
  TheHost().reused.sink = sink;
  TheHost().reused.sinkContext = context;
}

bool IsReusedResult(const HostString* s) {
  return s == &TheHost().reused.record;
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
