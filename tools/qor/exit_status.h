// qor's exit statuses, each command's as its nearest peer gives them:
// field as cut (1 on any error), count as awk (2), grep as grep (0 a line
// selected, 1 none, 2 an error), replace and replace-first as sed (1 a
// usage error, 2 an input that cannot be read, 4 an I/O error or a run
// that cannot go on). Before a command is known, every error is 2.
#pragma once

#include "tools/qor/command_line.h"

namespace qor {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNoneSelected = 1;  // grep only
inline constexpr int kExitError = 2;         // any error before the command is known

// What went wrong, from the mildest: a run reports each error as it comes
// and exits with the status of the worst.
enum class Failure {
  None,
  Usage,       // the command line or a typed argument: also one the library refuses
  Unreadable,  // an input that cannot be opened, or is the output, or cannot be edited
  Io,          // a read or write failed, or the run cannot go on (no library, no memory)
};

// The exit status of a failure for a command; 0 for Failure::None.
constexpr int ExitStatusOf(Command command, Failure failure) {
  if (failure == Failure::None) return kExitDone;
  switch (command) {
    case Command::Field:
      return 1;
    case Command::Count:
    case Command::Grep:
      return 2;
    case Command::Replace:
    case Command::ReplaceFirst:
      return failure == Failure::Usage ? 1 : failure == Failure::Unreadable ? 2 : 4;
  }
  return kExitError;
}

}  // namespace qor
