// A Windows test executable waits at exit for every thread it created to
// have started: CreateThread goes through the wait's own start routine,
// which still runs the thread's routine with its parameter.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/thread_start_windows.h"

namespace {

DWORD WINAPI Double(LPVOID parameter) {
  auto* value = static_cast<int*>(parameter);
  *value *= 2;
  return 7;
}

TEST(ThreadStartTest, CreatedThreadIsAwaitedAndRunsItsRoutine) {
  const std::size_t before = testsupport::ThreadStartsAwaited();
  int value = 21;
  HANDLE thread = CreateThread(nullptr, 0, &Double, &value, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(testsupport::ThreadStartsAwaited(), before + 1);
  ResumeThread(thread);
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(value, 42);
  CloseHandle(thread);
}

}  // namespace
