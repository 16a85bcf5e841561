// Running a subcommand through the substitute host: the library loaded from
// its file and checked for its methods, the arguments made host strings
// once, then each source (a line, or a whole input) passed to the methods on
// the host's streaming call path and the result written out. Gives the exit
// status.
#pragma once

#include <cstdint>
#include <string>

#include "host/lean_call.h"
#include "tools/qor/command_line.h"
#include "tools/qor/exit_status.h"

namespace qor {

// The message for the library's out-of-memory status after a replacement
// of `matches` occurrences in a source: "the result would be N bytes and
// pass 4294967295 bytes, ..." when the result cannot be a host string at
// all, else "the library ran out of memory". 0 matches for the other
// commands, whose results are never longer than their sources.
std::string OutOfMemoryMessage(std::uint64_t sourceLength, std::uint64_t matches,
                               std::uint32_t oldLength, std::uint32_t newLength);

// Loads the library (from --plugin, or the default place for argv0) and
// takes its methods; false with a message.
bool ConnectLibrary(const Options& options, const char* argv0, host::LeanMethods* methods,
                    std::string* error);

// Runs the command over its inputs; messages go to standard error. argv0
// is the program's own argv[0], for the default library lookup.
int RunCommand(const Options& options, const char* argv0);

}  // namespace qor
