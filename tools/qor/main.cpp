// qor: Shift_JIS-aware field counting, field extraction, search and
// replacement on files and standard input, through the qorsjis library
// loaded by the substitute host as the host loads it. Help and the version
// go to standard output, a usage error to standard error; every exit status
// is the command's peer's (exit_status.h).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/qor/command_line.h"
#include "tools/qor/exit_status.h"
#include "tools/qor/library_path.h"
#include "tools/qor/standard_descriptors.h"
#include "tools/qor/string_commands.h"

namespace {

// Help or the version, on standard output; the version names the library
// as loaded. A failed write is reported, as cut and sed report it.
int PrintText(const qor::ParseResult& parsed, const qor::Options& options, const char* argv0) {
  const std::string prefix =
      parsed.commandKnown ? std::string("qor ") + qor::CommandName(parsed.command) + ": " : "qor: ";
  const auto failed = [&](const std::string& message) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), message.c_str());
    return parsed.commandKnown ? qor::ExitStatusOf(parsed.command, qor::Failure::Io)
                               : qor::kExitError;
  };
  std::string text = parsed.text;
  std::string libraryError;
  if (parsed.outcome == qor::ParseOutcome::Version) {
    std::string library;
    if (qor::DescribeLibrary(options.pluginPath, options.pluginGiven, argv0, &library,
                             &libraryError)) {
      text += library;
    }
  }
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) return failed(std::string("write error: ") + std::strerror(errno));
  if (!libraryError.empty()) return failed(libraryError);
  return qor::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, before the locale or anything else may open a file.
  if (!qor::OpenClosedStandardDescriptors()) return qor::kExitError;
  // The locale only tells the codeset of the typed arguments; text is never
  // read through it.
  std::setlocale(LC_CTYPE, "");
  qor::Options options;
  const qor::ParseResult parsed = qor::ParseCommandLine(argc, argv, &options);
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  switch (parsed.outcome) {
    case qor::ParseOutcome::Help:
    case qor::ParseOutcome::Version:
      return PrintText(parsed, options, argv0);
    case qor::ParseOutcome::UsageError:
      std::fputs(parsed.text.c_str(), stderr);
      return parsed.commandKnown ? qor::ExitStatusOf(parsed.command, qor::Failure::Usage)
                                 : qor::kExitError;
    case qor::ParseOutcome::Run:
      break;
  }
  return qor::RunCommand(options, argv0);
}
