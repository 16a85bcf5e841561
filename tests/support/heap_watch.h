// The unit tests' view of the heap through the host's allocation seam: work
// run as if inside a plug-in method, under a failure rule, and the requests
// and frees it made. Nothing may be left behind.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/allocation_watch.h"

template <typename Work>
std::vector<host::AllocationEvent> Watched(const host::FailureRule& rule, Work work) {
  host::SetFailureRule(rule);
  host::BeginAllocationLog();
  host::EnterPlugin();
  work();
  host::LeavePlugin();
  host::SetFailureRule({});
  EXPECT_EQ(host::LiveBlockCount(), 0u) << "a block was left behind";
  EXPECT_EQ(host::ForeignFreeCount(), 0u);
  return host::AllocationLog();
}
