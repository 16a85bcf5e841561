// Watching the plug-in's memory requests. A seam linked into the executable
// routes malloc, calloc, realloc and free through the Watch functions; only
// requests made while control is inside a plug-in method are logged, checked
// against the failure rule and tracked as live blocks. Control returns to the
// host during its entry points, so the host's own allocations never count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

enum class AllocationKind { Malloc, Calloc, Realloc, Free };

struct AllocationEvent {
  AllocationKind kind;
  std::size_t size;  // bytes requested (count * size for calloc); 0 for free
  void* block;       // the block passed in (realloc, free), else null
  void* result;      // the block given back, null when the request failed
};

// Which requests fail. Requests (malloc, calloc, realloc) are numbered from 1
// within each method call; free never fails.
struct FailureRule {
  bool all = false;              // every request
  std::uint32_t nth = 0;         // only this one (0: none)
  std::uint32_t fromNth = 0;     // this one and every later one (0: none)
  std::size_t above = SIZE_MAX;  // every request of more bytes than this
  // Address space reserved (Windows page blocks) beyond this many bytes is
  // refused. A reservation holds no memory, so it is no request: never
  // numbered, never logged.
  std::size_t reservationsAbove = SIZE_MAX;
  // Page commits, numbered from 1 within each method call in a count of
  // their own: only this one, and this one and every later one (0: none).
  // Where the output memory's requests are watched (the library's objects
  // linked in) a refused commit fails the request beneath which it was made;
  // where only the page calls are seen it is the refused request itself.
  std::uint32_t commitNth = 0;
  std::uint32_t commitFromNth = 0;
};

// The name of the seam linked into this executable, or null when the
// plug-in's requests cannot be watched in this build.
const char* AllocationSeam();
void SetAllocationSeam(const char* name);

// A seam that has to reach into the loaded library file (the Windows import
// table) registers a hook that the host runs after each load.
using PluginLoadHook = void (*)(void* module);
void SetPluginLoadHook(PluginLoadHook hook);
void RunPluginLoadHook(void* module);

// Set by the host around each method call, cleared inside its entry points.
void EnterPlugin();
void LeavePlugin();
bool InsidePlugin();

// Starts a new log for one method call; the rule stays until changed.
void BeginAllocationLog();
void SetFailureRule(const FailureRule& rule);
const std::vector<AllocationEvent>& AllocationLog();
// Every block that malloc gives the plug-in from now on is filled with this
// byte, so that a test can see which bytes the plug-in wrote; -1 (the
// start) leaves blocks as the allocator gives them.
void SetFreshBlockFill(int byte);
// Blocks obtained inside the plug-in and not yet released, with the
// reservations of address space it has not given back.
std::size_t LiveBlockCount();
// Page commits the plug-in made (since the log began).
std::size_t PageCommitCount();
// Frees of blocks the plug-in never obtained (since the log began).
std::size_t ForeignFreeCount();

// Whether the plug-in's reservation of size bytes of address space is refused.
bool RefuseReservation(std::size_t size);
// A reservation the plug-in made (+1) or gave back (-1); the page seams
// report them, so that one left behind counts as a live block.
void CountReservation(int change);

// The output memory's own requests, seen where the library's objects are
// linked in (output_memory_seam_wrap.cpp): each is logged as the heap's call
// of the same meaning, and while it runs the heap and page calls it makes
// are its own workings, never logged as requests. Its page commits are
// still numbered and may be refused (CommitRefused).
void EnterOutputMemory();
void LeaveOutputMemory();
// Whether this executable watches the output memory's requests; without
// that, a page block shows only through its page calls, as requests of the
// sizes committed.
bool OutputMemoryWatched();
void SetOutputMemoryWatched();
// True inside such a request.
bool InsideOutputMemory();
// Numbers a page commit of the plug-in's and tells whether it is refused.
bool CommitRefused();

// Heap blocks that grow where they lie, for the fuzz targets: under
// AddressSanitizer every realloc moves and copies the block, so an output
// enlarged a batch at a time is copied whole at each batch. While on, a block
// the plug-in obtains from the heap starts at its exact size; a realloc past
// its room moves it once into a block of four times that, and one within its
// room grows it where it lies. The bytes past the block's size are marked
// unaddressable (poisoned), so a write or read past the size still reports
// at once, as in a block of the exact size; and the first growth of every
// block still moves it, so an address kept across a resize still reports.
// Only the seam's own blocks are changed: every request, refusal and log
// entry stays as it was. Needs a seam that gave its real malloc and free
// (SetRealHeap) and a build under AddressSanitizer: false, and nothing
// changed, where either is missing.
bool GrowHeapBlocksInPlace(bool on);
void SetRealHeap(void* (*realMalloc)(std::size_t), void (*realFree)(void*));

// The seams' entry: each calls the real allocator given.
void* WatchMalloc(std::size_t size, void* (*real)(std::size_t));
void* WatchCalloc(std::size_t count, std::size_t size, void* (*real)(std::size_t, std::size_t));
void* WatchRealloc(void* block, std::size_t size, void* (*real)(void*, std::size_t));
void WatchFree(void* block, void (*real)(void*));

// The same for calls of another shape (the Windows page calls): obtain()
// makes the real call and gives the block, or null; release() gives the
// block back.
bool WatchingRequests();
bool RequestRefused(std::size_t size);  // numbers the request
void LogAllocation(const AllocationEvent& event);
// The event just logged obtained a fresh page block. NOTE: the library moves
// a block to pages by obtaining the new block, copying and releasing the old
// one, with nothing in between; when the next event releases another live
// block, the two are logged as the one resize they are, as realloc would
// show it.
void MarkPossibleMove();

template <typename Obtain>
void* WatchRequest(AllocationKind kind, std::size_t size, void* block, Obtain obtain) {
  if (!WatchingRequests()) return obtain();
  void* result = RequestRefused(size) ? nullptr : obtain();
  LogAllocation({kind, size, block, result});
  return result;
}

template <typename Release>
void WatchRelease(void* block, Release release) {
  if (WatchingRequests()) LogAllocation({AllocationKind::Free, 0, block, nullptr});
  release();
}

}  // namespace host
