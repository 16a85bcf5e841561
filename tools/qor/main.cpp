// qor: Shift_JIS-aware field counting, field extraction, search and
// replacement on files and standard input, through the qorsjis library
// loaded by the substitute host as the host loads it. Help and the version
// go to standard output, a usage error to standard error with exit status 2.
#include <clocale>
#include <cstdio>

#include "tools/qor/command_line.h"
#include "tools/qor/standard_descriptors.h"
#include "tools/qor/string_commands.h"

int main(int argc, char** argv) {
  // First of all, before the locale or anything else may open a file.
  if (!qor::OpenClosedStandardDescriptors()) return qor::kExitError;
  // The locale only tells the codeset of the typed arguments; text is never
  // read through it.
  std::setlocale(LC_CTYPE, "");
  qor::Options options;
  const qor::ParseResult parsed = qor::ParseCommandLine(argc, argv, &options);
  if (parsed.outcome == qor::ParseOutcome::Help || parsed.outcome == qor::ParseOutcome::Version) {
    std::fputs(parsed.text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? qor::kExitDone : qor::kExitError;
  }
  if (parsed.outcome == qor::ParseOutcome::UsageError) {
    std::fputs(parsed.text.c_str(), stderr);
    return qor::kExitError;
  }
  return qor::RunCommand(options, argc > 0 ? argv[0] : nullptr);
}
