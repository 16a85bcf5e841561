// Every thread a Windows test executable creates is waited for, at exit,
// until it has started to run. GoogleTest starts a watcher thread for each
// thread that first touches one of its thread-local values (a SCOPED_TRACE,
// a skip, a failure). Under Wine a process that exits while such a thread is
// still being set up dies of a segmentation fault inside Wine itself, after
// every test has passed; on a loaded machine the thread often has not run
// yet when the last test ends. So the executable's calls of CreateThread go
// through a start routine that signals when the thread runs, and exit waits
// for those signals.
#include "tests/support/thread_start_windows.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "host/import_table_windows.h"

namespace {

using CreateThreadFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                             LPVOID, DWORD, LPDWORD);

CreateThreadFunction gRealCreateThread = nullptr;

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  HANDLE running;  // set once the thread runs its own code
};

// The starts of the threads created so far, owned here and waited for once,
// at exit. The new thread frees nothing: it may run while the thread that
// created it is inside a watched call, and would look like that call's free.
class StartedThreads {
 public:
  StartedThreads() { InitializeSRWLock(&lock_); }
  ~StartedThreads() {
    // A thread that never runs (created suspended and never resumed) must
    // not hold the exit forever.
    constexpr DWORD kLongestWait = 30000;
    for (const std::unique_ptr<ThreadStart>& start : starts_) {
      WaitForSingleObject(start->running, kLongestWait);
      CloseHandle(start->running);
    }
  }
  ThreadStart* Add(ThreadStart start) {
    AcquireSRWLockExclusive(&lock_);
    starts_.push_back(std::make_unique<ThreadStart>(start));
    ThreadStart* added = starts_.back().get();
    ReleaseSRWLockExclusive(&lock_);
    return added;
  }
  std::size_t Count() {
    AcquireSRWLockShared(&lock_);
    const std::size_t count = starts_.size();
    ReleaseSRWLockShared(&lock_);
    return count;
  }

 private:
  SRWLOCK lock_;
  std::vector<std::unique_ptr<ThreadStart>> starts_;
};

StartedThreads gStarted;

DWORD WINAPI StartSignalled(LPVOID parameter) {
  // Copied first: once the event is set, exit may free the record.
  const ThreadStart start = *static_cast<const ThreadStart*>(parameter);
  SetEvent(start.running);
  return start.routine(start.parameter);
}

HANDLE WINAPI HookCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                               LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                               LPDWORD threadId) {
  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (running == nullptr)
    return gRealCreateThread(attributes, stackSize, routine, parameter, flags, threadId);
  ThreadStart* start = gStarted.Add({routine, parameter, running});
  HANDLE thread = gRealCreateThread(attributes, stackSize, &StartSignalled, start, flags, threadId);
  // A thread not created sets its event here, so that exit does not wait.
  if (thread == nullptr) SetEvent(running);
  return thread;
}

const bool kInstalled = [] {
  const host::ImportHook hook = {"CreateThread", reinterpret_cast<void*>(&HookCreateThread),
                                 reinterpret_cast<void**>(&gRealCreateThread)};
  host::RedirectImports(GetModuleHandleW(nullptr), "kernel32.dll", &hook, 1);
  return true;
}();

}  // namespace

std::size_t testsupport::ThreadStartsAwaited() {
  return gStarted.Count();
}
