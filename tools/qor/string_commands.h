// Running a subcommand through the substitute host: the library loaded from
// its file and checked for the four string methods, the arguments made host
// strings once, then each source (a line, or a whole input) passed to one
// method and its result written out. Gives the exit status.
#pragma once

#include <string>

#include "tools/qor/command_line.h"

namespace qor {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNothingReplaced = 1;
inline constexpr int kExitError = 2;

// The library next to the running qor executable.
std::string DefaultPluginPath(const char* argv0);

// Loads the library and checks its registrations; false with a message.
bool ConnectLibrary(const std::string& path, std::string* error);

// Runs the command over its inputs; messages go to standard error.
int RunCommand(const Options& options);

}  // namespace qor
