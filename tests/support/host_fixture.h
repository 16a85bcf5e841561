// The fixture of every test that goes through the substitute host. Each
// test executable is built in one of two modes: the plug-in loaded from its
// library file (a fresh copy for every test), or linked in; see
// tests/CMakeLists.txt.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "host/method_call.h"
#include "host/substitute_host.h"
#include "sjis/scan_dispatch.h"

namespace testhost {

// Defined once per executable, by file_mode.cpp or linked_mode.cpp.
bool ConnectPlugin(std::string* error);
// True when every ConnectPlugin gives a plug-in with pristine static data.
bool FreshPluginPerConnect();
const char* ModeName();
// Linked in: selects the engine's kernel (false when the CPU lacks it). With
// the library file, which keeps its own choice, true for the first kernel
// only, so that a loop over the kernels runs once.
bool SelectEngineKernel(ScanKernel kernel);

}  // namespace testhost

// Skips a test that needs to see the plug-in's memory requests in a build
// whose seam cannot reach them (the sanitizer build's loaded library file).
#define REQUIRE_ALLOCATION_WATCH()                                                         \
  do {                                                                                     \
    if (host::AllocationSeam() == nullptr)                                                 \
      GTEST_SKIP() << "no allocation seam in this build (" << testhost::ModeName() << ")"; \
  } while (false)

// Skips a test that needs a plug-in that nothing has called yet.
#define REQUIRE_FRESH_PLUGIN()                                               \
  do {                                                                       \
    if (!testhost::FreshPluginPerConnect())                                  \
      GTEST_SKIP() << "the linked-in plug-in keeps its state between tests"; \
  } while (false)

// A host with the plug-in connected and CheckType back at 0. TearDown checks
// what every call must leave behind: no hold, no block, no misuse.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connects with the host's current rules; SetUp calls it unless told not to.
  void Connect();
  explicit HostTest(bool connectInSetUp = true) : connectInSetUp_(connectInSetUp) {}

  static HostString* S(std::string_view bytes) { return host::NewString(bytes); }

 private:
  bool connectInSetUp_;
};

// A fixture that leaves connecting to the test, after it has set the rules.
class UnconnectedHostTest : public HostTest {
 protected:
  UnconnectedHostTest() : HostTest(false) {}
};

// The call's holds, releases and builds, with the arguments named:
// "lock source, lock separator, unlock source, unlock separator, build".
std::string EventTrace(const host::CallRecord& call,
                       std::initializer_list<std::pair<const char*, const HostString*>> names);

// The sizes of the call's requests, from the host.
using host::RequestSizes;
