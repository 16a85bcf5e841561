// qor grep: the lines of the inputs that hold one of the patterns, as GNU
// grep -F selects and prints them, with matches judged by the library. Each
// read buffer is searched for the patterns' bytes as a whole (grep_search.h),
// and only a line that holds such a hit is passed to the library, which
// tells whether it holds an accepted match and where. Gives grep's exit
// status: 0 a line selected, 1 none, 2 an error (0 with -q once a line is
// selected, whatever else failed).
#pragma once

#include "tools/qor/command_line.h"

namespace qor {

int RunGrep(const Options& options, const char* argv0);

}  // namespace qor
