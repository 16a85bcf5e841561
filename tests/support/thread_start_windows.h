// The Windows test executables' wait for their threads to start; see
// thread_start_windows.cpp.
#pragma once

#include <cstddef>

namespace testsupport {

// The threads created so far through CreateThread that exit will wait for.
std::size_t ThreadStartsAwaited();

}  // namespace testsupport
