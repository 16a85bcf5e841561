// qor: Shift_JIS-aware field counting, field extraction and replacement on
// files and standard input, through the qorsjis library loaded by the
// substitute host as the host loads it. Help goes to standard output, a
// usage error to standard error with exit status 2.
#include <cstdio>

#include "tools/qor/command_line.h"
#include "tools/qor/string_commands.h"

int main(int argc, char** argv) {
  qor::Options options;
  const qor::ParseResult parsed = qor::ParseCommandLine(argc, argv, &options);
  if (parsed.outcome == qor::ParseOutcome::Help) {
    std::fputs(parsed.text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? qor::kExitDone : qor::kExitError;
  }
  if (parsed.outcome == qor::ParseOutcome::UsageError) {
    std::fputs(parsed.text.c_str(), stderr);
    return qor::kExitError;
  }
  if (options.pluginPath.empty()) options.pluginPath = qor::DefaultPluginPath(argv[0]);
  return qor::RunCommand(options);
}
