// The allocation log, the failure rule and the live-block tracking; see
// allocation_watch.h. Everything here may run before main and inside the
// allocator, so the state is constant-initialised and recording guards
// against its own allocations.
#include "host/allocation_watch.h"

#include <algorithm>

namespace host {
namespace {

const char* gSeam = nullptr;
PluginLoadHook gLoadHook = nullptr;
int gInsideDepth = 0;  // > 0 while control is in the plug-in
bool gRecording = false;
FailureRule gRule;
std::uint32_t gRequestNumber = 0;

struct WatchState {
  std::vector<AllocationEvent> log;
  std::vector<void*> live;
  std::size_t foreignFrees = 0;
};

WatchState& State() {
  static WatchState state;
  return state;
}

// True when this request is the plug-in's and the watch may record it.
bool Watching() {
  return gSeam != nullptr && gInsideDepth > 0 && !gRecording;
}

bool ShouldFail(std::size_t size) {
  ++gRequestNumber;
  return gRule.all || gRequestNumber == gRule.nth ||
         (gRule.fromNth != 0 && gRequestNumber >= gRule.fromNth) || size > gRule.above;
}

void Record(const AllocationEvent& event) {
  gRecording = true;
  WatchState& state = State();
  state.log.push_back(event);
  if (event.kind == AllocationKind::Free || event.kind == AllocationKind::Realloc) {
    if (event.block != nullptr && (event.kind == AllocationKind::Free || event.result != nullptr)) {
      auto it = std::find(state.live.begin(), state.live.end(), event.block);
      if (it != state.live.end()) {
        state.live.erase(it);
      } else {
        ++state.foreignFrees;
      }
    }
  }
  if (event.kind != AllocationKind::Free && event.result != nullptr) {
    state.live.push_back(event.result);
  }
  gRecording = false;
}

}  // namespace

const char* AllocationSeam() {
  return gSeam;
}
void SetAllocationSeam(const char* name) {
  gSeam = name;
}
void SetPluginLoadHook(PluginLoadHook hook) {
  gLoadHook = hook;
}
void RunPluginLoadHook(void* module) {
  if (gLoadHook != nullptr) gLoadHook(module);
}

void EnterPlugin() {
  ++gInsideDepth;
}
void LeavePlugin() {
  --gInsideDepth;
}
bool InsidePlugin() {
  return gInsideDepth > 0;
}

void BeginAllocationLog() {
  gRecording = true;
  State().log.clear();
  State().live.clear();
  State().foreignFrees = 0;
  gRequestNumber = 0;
  gRecording = false;
}

void SetFailureRule(const FailureRule& rule) {
  gRule = rule;
}
const std::vector<AllocationEvent>& AllocationLog() {
  return State().log;
}
std::size_t LiveBlockCount() {
  return State().live.size();
}
std::size_t ForeignFreeCount() {
  return State().foreignFrees;
}

void* WatchMalloc(std::size_t size, void* (*real)(std::size_t)) {
  if (!Watching()) return real(size);
  void* result = ShouldFail(size) ? nullptr : real(size);
  Record({AllocationKind::Malloc, size, nullptr, result});
  return result;
}

void* WatchCalloc(std::size_t count, std::size_t size, void* (*real)(std::size_t, std::size_t)) {
  if (!Watching()) return real(count, size);
  std::size_t total = (size != 0 && count > SIZE_MAX / size) ? SIZE_MAX : count * size;
  void* result = ShouldFail(total) ? nullptr : real(count, size);
  Record({AllocationKind::Calloc, total, nullptr, result});
  return result;
}

void* WatchRealloc(void* block, std::size_t size, void* (*real)(void*, std::size_t)) {
  if (!Watching()) return real(block, size);
  void* result = ShouldFail(size) ? nullptr : real(block, size);
  Record({AllocationKind::Realloc, size, block, result});
  return result;
}

void WatchFree(void* block, void (*real)(void*)) {
  if (Watching()) Record({AllocationKind::Free, 0, block, nullptr});
  real(block);
}

}  // namespace host
