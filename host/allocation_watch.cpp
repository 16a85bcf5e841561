// The allocation log, the failure rule and the live-block tracking; see
// allocation_watch.h. Everything here may run before main and inside the
// allocator, so the state is constant-initialised and recording guards
// against its own allocations.
#include "host/allocation_watch.h"

#include <algorithm>
#include <cstring>

#include "host/address_sanitizer.h"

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

// The plug-in's heap blocks with room to grow (GrowHeapBlocksInPlace): a
// few at once, since a method holds at most its output and two scratch
// buffers. A block that finds no free slot is an ordinary block.
struct RoomyBlock {
  void* block = nullptr;  // null: a free slot
  std::size_t size = 0;   // what the plug-in asked for; addressable
  std::size_t room = 0;   // what the block holds; the bytes past size are poisoned
};
constexpr std::size_t kRoomySlots = 8;
RoomyBlock gRoomy[kRoomySlots];
bool gGrowInPlace = false;  // written only by GrowHeapBlocksInPlace
void* (*gRealMalloc)(std::size_t) = nullptr;
void (*gRealFree)(void*) = nullptr;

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

// Marks the bytes [from, to) of a roomy block addressable or not.
void MarkRoom(void* block, std::size_t from, std::size_t to, bool addressable) {
  if (from >= to) return;
#if defined(QOR_HOST_UNDER_ASAN)
  char* start = static_cast<char*>(block) + from;
  if (addressable) {
    ASAN_UNPOISON_MEMORY_REGION(start, to - from);
  } else {
    ASAN_POISON_MEMORY_REGION(start, to - from);
  }
#else
  (void)block;
  (void)addressable;
#endif
}

RoomyBlock* FindRoomy(const void* block) {
  if (block == nullptr) return nullptr;
  for (RoomyBlock& slot : gRoomy) {
    if (slot.block == block) return &slot;
  }
  return nullptr;
}

// Only the plug-in's own blocks get room, and only while the switch is on;
// a block that has room keeps it until freed, whoever resizes or frees it.
bool RoomyRequests() {
  return gGrowInPlace && gInsideDepth > 0 && !gRecording;
}
RoomyBlock* RoomyBlockAt(const void* block) {
  return gGrowInPlace && !gRecording ? FindRoomy(block) : nullptr;
}

void* ObtainRoomy(std::size_t size, void* (*real)(std::size_t)) {
  void* block = real(size);
  if (block == nullptr) return nullptr;
  for (RoomyBlock& slot : gRoomy) {
    if (slot.block != nullptr) continue;
    slot = {block, size, size};
    break;
  }
  return block;
}

// Grows or shrinks a roomy block to size > 0: where it lies within its room,
// else moved into a block of four times the room (or of size, when that is
// more), so that an output grown a batch at a time from its first size
// moves a few times, each move a fresh block that the sanitizer maps and
// faults in. Null, with the block as it was, when the new block cannot be
// had.
void* ResizeRoomy(RoomyBlock* slot, std::size_t size) {
  if (size <= slot->room) {
    MarkRoom(slot->block, slot->size, size, true);
    MarkRoom(slot->block, size, slot->size, false);
    slot->size = size;
    return slot->block;
  }
  const std::size_t room = slot->room <= SIZE_MAX / 4 ? std::max(size, 4 * slot->room) : size;
  void* moved = gRealMalloc(room);
  if (moved == nullptr) return nullptr;
  MarkRoom(moved, size, room, false);
  std::memcpy(moved, slot->block, slot->size);
  gRealFree(slot->block);
  *slot = {moved, size, room};
  return moved;
}

}  // namespace

bool GrowHeapBlocksInPlace(bool on) {
#if defined(QOR_HOST_UNDER_ASAN)
  if (on && (gRealMalloc == nullptr || gRealFree == nullptr)) return false;
  gGrowInPlace = on;
  for (RoomyBlock& slot : gRoomy) slot = RoomyBlock{};
  return true;
#else
  (void)on;
  return false;
#endif
}

void SetRealHeap(void* (*realMalloc)(std::size_t), void (*realFree)(void*)) {
  gRealMalloc = realMalloc;
  gRealFree = realFree;
}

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
  // A block of an earlier call is no longer the plug-in's to grow.
  for (RoomyBlock& slot : gRoomy) slot = RoomyBlock{};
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
    void* block = RoomyRequests() && size != 0 ? ObtainRoomy(size, real) : real(size);
    if (block != nullptr && gFreshBlockFill >= 0) std::memset(block, gFreshBlockFill, size);
    return block;
  });
}

void* WatchCalloc(std::size_t count, std::size_t size, void* (*real)(std::size_t, std::size_t)) {
  std::size_t total = (size != 0 && count > SIZE_MAX / size) ? SIZE_MAX : count * size;
  return WatchRequest(AllocationKind::Calloc, total, nullptr, [&] { return real(count, size); });
}

void* WatchRealloc(void* block, std::size_t size, void* (*real)(void*, std::size_t)) {
  return WatchRequest(AllocationKind::Realloc, size, block, [&] {
    RoomyBlock* slot = RoomyBlockAt(block);
    if (slot == nullptr) return real(block, size);
    if (size != 0) return ResizeRoomy(slot, size);
    *slot = RoomyBlock{};
    return real(block, size);
  });
}

void WatchFree(void* block, void (*real)(void*)) {
  WatchRelease(block, [&] {
    if (RoomyBlock* slot = RoomyBlockAt(block)) *slot = RoomyBlock{};
    real(block);
  });
}

}  // namespace host
