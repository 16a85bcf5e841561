// qor: Shift_JIS-aware field counting, field extraction, search and
// replacement on files and standard input, through the qorsjis library
// loaded by the substitute host as the host loads it. Help and the version
// go to standard output, a usage error to standard error; every exit status
// is the command's peer's (exit_status.h).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tools/qor/command_line.h"
#include "tools/qor/exit_status.h"
#include "tools/qor/in_place.h"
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

// The command line parsed, and what it asks for done; commandKnown tells
// whether it named a command, for a message if memory runs out.
int ParseAndRun(int argc, char** argv, qor::Options* given, bool* commandKnown) {
  qor::Options& options = *given;
  const qor::ParseResult parsed = qor::ParseCommandLine(argc, argv, &options);
  *commandKnown = parsed.commandKnown;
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

}  // namespace

int main(int argc, char** argv) {
  // First of all, before the locale or anything else may open a file.
  if (!qor::OpenClosedStandardDescriptors()) return qor::kExitError;
  // The locale only tells the codeset of the typed arguments; text is never
  // read through it.
  std::setlocale(LC_CTYPE, "");
  qor::Options options;
  bool commandKnown = false;
  try {
    return ParseAndRun(argc, argv, &options, &commandKnown);
  } catch (const std::bad_alloc&) {
    // Memory ran out where qor had no way round it: the run ends as on an
    // I/O error, and a file edited in place stays as it was.
    qor::RemoveUnfinishedInPlace();
    if (!commandKnown) {
      std::fputs("qor: not enough memory\n", stderr);
      return qor::kExitError;
    }
    std::fprintf(stderr, "qor %s: not enough memory\n", qor::CommandName(options.command));
    return qor::ExitStatusOf(options.command, qor::Failure::Io);
  }
}
