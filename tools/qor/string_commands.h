// Running a subcommand through the substitute host: the library loaded from
// its file and checked for its methods, the arguments made host strings
// once, then each source (a line, or a whole input) passed to the methods on
// the host's streaming call path and the result written out. Gives the exit
// status.
#pragma once

#include <string>

#include "tools/qor/command_line.h"

namespace qor {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNoneSelected = 1;  // grep only
inline constexpr int kExitError = 2;

// Runs the command over its inputs; messages go to standard error. argv0
// is the program's own argv[0], for the default library lookup.
int RunCommand(const Options& options, const char* argv0);

}  // namespace qor
