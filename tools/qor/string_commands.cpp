// The subcommands on the substitute host; see string_commands.h. Memory stays
// bounded while streaming: each line's source and result strings are freed
// and the host's call log is dropped once the result is written. A status
// that means the user erred is found before any input is read, by trying
// the arguments once on a one-byte source.
#include "tools/qor/string_commands.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "host/method_call.h"
#include "host/substitute_host.h"
#include "tools/qor/input_reader.h"
#include "tools/qor/pattern_argument.h"

namespace qor {
namespace {

constexpr const char* kLibraryName = "libqorsjis.so";

// The codes that qor_StrError reports.
constexpr std::int32_t kStatusOk = 0;
constexpr std::int32_t kStatusSourceEmpty = 1;
constexpr std::int32_t kStatusSeparatorEmpty = 2;
constexpr std::int32_t kStatusFieldNumberOutOfRange = 4;
constexpr std::int32_t kStatusSearchTextEmpty = 8;
constexpr std::int32_t kStatusOutOfMemory = -108;

// --exact is one lasting pattern-check setting, made once for the run. The
// one-shot value 1 would have to be set again before every call, the
// CountFields that decides a replace's exit status included, and a call
// made without it would quietly match letters in either case.
constexpr std::int32_t kExactForEveryCall = 2;

void Release(HostString* s) {
  if (s != nullptr) host::FreeString(s);
}

// One run of a command: fixed once the arguments are host strings, which it
// owns.
struct Run {
  const Options* options = nullptr;
  HostString* separator = nullptr;  // count, field
  HostString* oldString = nullptr;  // replace, replace-first
  HostString* newString = nullptr;  // replace, replace-first
  bool anyReplaced = false;         // moves: set by the first replacement seen

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    Release(separator);
    Release(oldString);
    Release(newString);
  }
};

// What one method call gave.
struct Outcome {
  std::uint32_t count = 0;       // count
  HostString* result = nullptr;  // the others; null is the empty string
  std::int32_t status = kStatusOk;
};

std::string Prefix(const Options& options) {
  return std::string("qor ") + CommandName(options.command) + ": ";
}

std::string_view TextOf(const HostString* s) {
  if (s == nullptr) return {};
  return std::string_view(s->buffer + 1, s->length);
}

Outcome Call(const Run& run, HostString* source) {
  Outcome outcome;
  switch (run.options->command) {
    case Command::Count:
      // The library counts in 32 unsigned bits; the host's Integer carries
      // them as a signed value.
      outcome.count = static_cast<std::uint32_t>(host::CountFields(source, run.separator));
      break;
    case Command::Field:
      outcome.result = host::NthField(source, run.separator, run.options->fieldNumber);
      break;
    case Command::Replace:
      outcome.result = host::ReplaceAll(source, run.oldString, run.newString);
      break;
    case Command::ReplaceFirst:
      outcome.result = host::Replace(source, run.oldString, run.newString);
      break;
  }
  outcome.status = host::StrError();
  return outcome;
}

// The message for a status that stops the run, or "" for one that does not
// (an empty source is an ordinary empty line).
std::string StatusMessage(const Run& run, std::int32_t status) {
  switch (status) {
    case kStatusOk:
    case kStatusSourceEmpty:
      return {};
    case kStatusSeparatorEmpty:
      return "the separator is empty; give one with -d SEP";
    case kStatusFieldNumberOutOfRange:
      return "the field number must be 1 or more, not " + std::to_string(run.options->fieldNumber);
    case kStatusSearchTextEmpty:
      return "OLD is empty: there is nothing to look for";
    case kStatusOutOfMemory:
      return "the library ran out of memory";
    default:
      return "the library reported status " + std::to_string(status);
  }
}

// The host logs every call with copies of the strings built; a stream of
// millions of lines must not keep them.
void ForgetCalls() {
  host::State().calls.clear();
}

// Tries the arguments on a one-byte source: the library tests its arguments
// in the same way whatever the source holds, once it is not empty, so an
// argument it refuses is reported before any output is written.
bool CheckArgumentsWithLibrary(const Run& run, std::string* error) {
  HostString* probe = host::NewString("x");
  const Outcome outcome = Call(run, probe);
  Release(outcome.result);
  Release(probe);
  ForgetCalls();
  *error = StatusMessage(run, outcome.status);
  return error->empty();
}

bool Write(std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// Whether a replace changed this source: a result that differs did; an equal
// one did only if OLD occurs in the source and was replaced by the same
// bytes (OLD "A" and NEW "a" on the source "a": letters match either case).
bool Replaced(const Run& run, HostString* source, const HostString* result) {
  if (TextOf(result) != TextOf(source)) return true;
  return static_cast<std::uint32_t>(host::CountFields(source, run.oldString)) > 1;
}

enum class Step { Written, Stop, WriteFailed };

// Passes one source to the method and writes its result followed by `end`;
// frees the source.
Step ApplyToSource(Run* run, HostString* source, std::string_view end, std::string* error) {
  const Outcome outcome = Call(*run, source);
  Step step = Step::Written;
  *error = StatusMessage(*run, outcome.status);
  if (!error->empty()) {
    step = Step::Stop;
  } else if (run->options->command == Command::Count) {
    char digits[16];
    const auto converted = std::to_chars(digits, digits + sizeof digits - 1, outcome.count);
    *converted.ptr = '\n';
    if (!Write(std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits) + 1)))
      step = Step::WriteFailed;
  } else {
    if (!Write(TextOf(outcome.result)) || !Write(end)) step = Step::WriteFailed;
    const bool replacing =
        run->options->command == Command::Replace || run->options->command == Command::ReplaceFirst;
    if (replacing && !run->anyReplaced) {
      run->anyReplaced = Replaced(*run, source, outcome.result);
    }
  }
  Release(outcome.result);
  Release(source);
  ForgetCalls();
  return step;
}

// Makes the pattern texts host strings; false with a message.
bool MakeArguments(const Options& options, Run* run, std::string* error) {
  std::string bytes;
  if (options.command == Command::Count || options.command == Command::Field) {
    if (!ArgumentBytes(options.separator, options.raw, "the separator", &bytes, error))
      return false;
    run->separator = host::NewString(bytes);
    return true;
  }
  if (!ArgumentBytes(options.oldText, options.raw, "OLD", &bytes, error)) return false;
  run->oldString = host::NewString(bytes);
  if (!ArgumentBytes(options.newText, options.raw, "NEW", &bytes, error)) return false;
  run->newString = host::NewString(bytes);
  return true;
}

// Streams one input line by line; false when the run must stop (the
// message is then printed).
bool RunLines(Run* run, const Input& input, int fd) {
  LineReader reader;
  reader.fd = fd;
  Line line;
  std::string error;
  for (;;) {
    const ReadResult read = NextLine(&reader, &line, &error);
    if (read == ReadResult::End) return true;
    if (read == ReadResult::Error) {
      std::fprintf(stderr, "%s%s: %s\n", Prefix(*run->options).c_str(), input.name.c_str(),
                   error.c_str());
      return false;
    }
    const Step step = ApplyToSource(run, host::NewString(line.text), line.end, &error);
    if (step == Step::Stop) {
      std::fprintf(stderr, "%s%s: line %llu: %s\n", Prefix(*run->options).c_str(),
                   input.name.c_str(), static_cast<unsigned long long>(reader.lineNumber),
                   error.c_str());
      return false;
    }
    if (step == Step::WriteFailed) {
      std::fprintf(stderr, "%swrite error: %s\n", Prefix(*run->options).c_str(),
                   std::strerror(errno));
      return false;
    }
  }
}

// The whole input as one source.
bool RunWhole(Run* run, const Input& input, int fd) {
  std::string bytes;
  std::string error;
  if (!ReadWhole(fd, &bytes, &error)) {
    std::fprintf(stderr, "%s%s: %s\n", Prefix(*run->options).c_str(), input.name.c_str(),
                 error.c_str());
    return false;
  }
  HostString* source = host::NewString(bytes);
  // The host string is the one copy the run needs from here on.
  std::string().swap(bytes);
  const Step step = ApplyToSource(run, source, {}, &error);
  if (step == Step::Stop) {
    std::fprintf(stderr, "%s%s: %s\n", Prefix(*run->options).c_str(), input.name.c_str(),
                 error.c_str());
  } else if (step == Step::WriteFailed) {
    std::fprintf(stderr, "%swrite error: %s\n", Prefix(*run->options).c_str(),
                 std::strerror(errno));
  }
  return step == Step::Written;
}

}  // namespace

std::string DefaultPluginPath(const char* argv0) {
  std::error_code ignored;
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ignored);
  if (self.empty()) self = std::filesystem::absolute(argv0, ignored);
  return (self.parent_path() / kLibraryName).string();
}

bool ConnectLibrary(const std::string& path, std::string* error) {
  if (!host::LoadPluginFile(path, /*freshCopy=*/false, error)) return false;
  const std::vector<std::string> missing = host::MissingMethods();
  if (missing.empty()) return true;
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  *error = path + " is not the qorsjis library: it does not register " + names + " as expected";
  return false;
}

int RunCommand(const Options& options) {
  const std::string prefix = Prefix(options);
  Run run;
  run.options = &options;
  std::string error;
  // The typed arguments are judged before the library is even loaded.
  if (!MakeArguments(options, &run, &error)) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
    return kExitError;
  }
  if (!ConnectLibrary(options.pluginPath, &error)) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
    return kExitError;
  }
  if (options.exact) host::StrCheckType(kExactForEveryCall);
  if (!CheckArgumentsWithLibrary(run, &error)) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
    return kExitError;
  }
  const std::vector<Input> inputs = InputsOf(options.operands);
  std::vector<std::string> errors;
  if (!CheckInputs(inputs, options.whole, &errors)) {
    for (const std::string& message : errors)
      std::fprintf(stderr, "%s%s\n", prefix.c_str(), message.c_str());
    return kExitError;
  }

  static char outputBuffer[kReadChunk];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  bool ok = true;
  for (const Input& input : inputs) {
    const int fd = OpenInput(input, &error);
    if (fd < 0) {
      std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
      ok = false;
      break;
    }
    ok = options.whole ? RunWhole(&run, input, fd) : RunLines(&run, input, fd);
    CloseInput(input, fd);
    if (!ok) break;
  }
  if (std::fflush(stdout) != 0 && ok) {
    std::fprintf(stderr, "%swrite error: %s\n", prefix.c_str(), std::strerror(errno));
    ok = false;
  }
  if (!ok) return kExitError;
  const bool replacing =
      options.command == Command::Replace || options.command == Command::ReplaceFirst;
  return replacing && !run.anyReplaced ? kExitNothingReplaced : kExitDone;
}

}  // namespace qor
