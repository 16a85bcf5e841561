// The allocation log, the failure rule and the live-block tracking; see
// allocation_watch.h. Everything here may run before main and inside the
// allocator, so the state is constant-initialised and recording guards
// against its own allocations.
#include "host/allocation_watch.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

const char* gSeam = nullptr;
PluginLoadHook gLoadHook = nullptr;
int gInsideDepth = 0;  // > 0 while control is in the plug-in
bool gRecording = false;
FailureRule gRule;
std::uint32_t gRequestNumber = 0;
int gFreshBlockFill = -1;  // written only by SetFreshBlockFill
// 1 + the log index of a fresh page block that may be a move (see
// MarkPossibleMove); 0 when the last event is none.
std::size_t gMoveCandidate = 0;
int gOutputMemoryDepth = 0;         // > 0 inside a watched output-memory request
bool gOutputMemoryWatched = false;  // written only by SetOutputMemoryWatched
std::uint32_t gCommitNumber = 0;
std::size_t gLiveReservations = 0;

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
  return gSeam != nullptr && gInsideDepth > 0 && gOutputMemoryDepth == 0 && !gRecording;
}

bool ShouldFail(std::size_t size) {
  ++gRequestNumber;
  return gRule.all || gRequestNumber == gRule.nth ||
         (gRule.fromNth != 0 && gRequestNumber >= gRule.fromNth) || size > gRule.above;
}

bool IsLive(const WatchState& state, void* block) {
  return std::find(state.live.begin(), state.live.end(), block) != state.live.end();
}

// A fresh page block followed at once by the release of another live block
// was that block's move: logged as the one resize it is, or as a refused
// resize when the new block could not be had.
bool RecordedAsMove(WatchState& state, const AllocationEvent& event, std::size_t candidate) {
  if (event.kind != AllocationKind::Free || candidate == 0 || candidate != state.log.size())
    return false;
  AllocationEvent& obtain = state.log[candidate - 1];
  if (event.block == nullptr || event.block == obtain.result || !IsLive(state, event.block))
    return false;
  obtain.kind = AllocationKind::Realloc;
  obtain.block = event.block;
  if (obtain.result == nullptr) return false;  // the release that follows is a release
  state.live.erase(std::find(state.live.begin(), state.live.end(), event.block));
  return true;
}

void Record(const AllocationEvent& event) {
  gRecording = true;
  WatchState& state = State();
  const std::size_t candidate = gMoveCandidate;
  gMoveCandidate = 0;
  if (RecordedAsMove(state, event, candidate)) {
    gRecording = false;
    return;
  }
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
  gMoveCandidate = 0;
  gCommitNumber = 0;
  gLiveReservations = 0;
  gRecording = false;
}

void SetFailureRule(const FailureRule& rule) {
  gRule = rule;
}
void SetFreshBlockFill(int byte) {
  gFreshBlockFill = byte;
}
const std::vector<AllocationEvent>& AllocationLog() {
  return State().log;
}
std::size_t LiveBlockCount() {
  return State().live.size() + gLiveReservations;
}
std::size_t PageCommitCount() {
  return gCommitNumber;
}
std::size_t ForeignFreeCount() {
  return State().foreignFrees;
}

bool RefuseReservation(std::size_t size) {
  return gSeam != nullptr && gInsideDepth > 0 && size > gRule.reservationsAbove;
}

void CountReservation(int change) {
  if (gSeam == nullptr || gInsideDepth == 0) return;
  // A reservation given back that was made before the log began is not the
  // call's.
  if (change > 0) {
    ++gLiveReservations;
  } else if (gLiveReservations > 0) {
    --gLiveReservations;
  }
}

void EnterOutputMemory() {
  ++gOutputMemoryDepth;
}
void LeaveOutputMemory() {
  --gOutputMemoryDepth;
}
bool InsideOutputMemory() {
  return gOutputMemoryDepth > 0;
}
bool OutputMemoryWatched() {
  return gOutputMemoryWatched;
}
void SetOutputMemoryWatched() {
  gOutputMemoryWatched = true;
}

bool CommitRefused() {
  if (gSeam == nullptr || gInsideDepth == 0) return false;
  ++gCommitNumber;
  return gCommitNumber == gRule.commitNth ||
         (gRule.commitFromNth != 0 && gCommitNumber >= gRule.commitFromNth);
}

bool WatchingRequests() {
  return Watching();
}
bool RequestRefused(std::size_t size) {
  return ShouldFail(size);
}
void LogAllocation(const AllocationEvent& event) {
  Record(event);
}
void MarkPossibleMove() {
  if (Watching()) gMoveCandidate = State().log.size();
}

void* WatchMalloc(std::size_t size, void* (*real)(std::size_t)) {
  return WatchRequest(AllocationKind::Malloc, size, nullptr, [&] {
    void* block = real(size);
    if (block != nullptr && gFreshBlockFill >= 0) std::memset(block, gFreshBlockFill, size);
    return block;
  });
}

void* WatchCalloc(std::size_t count, std::size_t size, void* (*real)(std::size_t, std::size_t)) {
  std::size_t total = (size != 0 && count > SIZE_MAX / size) ? SIZE_MAX : count * size;
  return WatchRequest(AllocationKind::Calloc, total, nullptr, [&] { return real(count, size); });
}

void* WatchRealloc(void* block, std::size_t size, void* (*real)(void*, std::size_t)) {
  return WatchRequest(AllocationKind::Realloc, size, block, [&] { return real(block, size); });
}

void WatchFree(void* block, void (*real)(void*)) {
  WatchRelease(block, [&] { real(block); });
}

}  // namespace host
