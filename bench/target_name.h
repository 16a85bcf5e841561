// The build a benchmark program runs in, for the first line of its output.
#pragma once

namespace bench {

inline const char* TargetName() {
#if defined(_WIN32)
  return "i686 Windows DLL";
#elif defined(__x86_64__)
  return "x86_64 Linux";
#else
  return "i386 Linux";
#endif
}

}  // namespace bench
