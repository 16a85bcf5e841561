// Replays the fuzz corpus through the library file, as a host loads it, and
// prints one line per input: the method's result, its status, the sizes of
// its memory requests (up to the first one in pages) and its holds, releases
// and builds. Built for every target, so that the answers of the Windows DLL
// under Wine can be compared line by line with those of the Linux library
// (scripts/replay-corpus).
//
//   corpus_replay CORPUS   CORPUS holds one folder per fuzz target
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/allocation_watch.h"
#include "host/method_call.h"
#include "host/string_method.h"
#include "host/substitute_host.h"
#include "operations/output_memory_pages.h"

namespace {

// The smallest output that lives in reserved pages on any target: the
// DLL's switch. Past it the DLL's requests are seen only as its page
// commits, so the sizes are compared up to it.
constexpr std::size_t kSmallestPageBlock = std::size_t{64} << 10;
#ifdef _WIN32
static_assert(kPageBlockMinimum == kSmallestPageBlock);
#endif

struct Target {
  const char* folder;
  host::StringMethod method;
};

const Target kTargets[] = {
    {"count_fields_fuzz", host::StringMethod::CountFields},
    {"nth_field_fuzz", host::StringMethod::NthField},
    {"replace_all_fuzz", host::StringMethod::ReplaceAll},
    {"replace_fuzz", host::StringMethod::Replace},
};

// The host's logged calls, as a table for the one dispatch.
struct LoggedMethods {
  CountFieldsMethod countFields = &host::CountFields;
  NthFieldMethod nthField = &host::NthField;
  ReplaceMethod replaceAll = &host::ReplaceAll;
  ReplaceMethod replace = &host::Replace;
};

// FNV-1a, 64 bits: a long result in a few characters.
std::uint64_t Digest(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The call's holds, releases and builds as letters (L, U, B), each hold or
// release with the number of its argument.
std::string Trace(const host::CallRecord& call, const std::vector<HostString*>& arguments) {
  std::string trace;
  for (const host::StringEvent& event : call.events) {
    if (event.kind == host::StringEventKind::Build) {
      trace += "B";
      continue;
    }
    trace += event.kind == host::StringEventKind::Lock ? "L" : "U";
    const auto at = std::find(arguments.begin(), arguments.end(), event.string);
    trace += at == arguments.end() ? "?" : std::to_string(at - arguments.begin());
  }
  return trace;
}

std::string ReplayOne(host::StringMethod method, const fuzz::Input& input) {
  std::vector<HostString*> made;
  auto argument = [&](const std::string& bytes) -> HostString* {
    if (bytes.empty() && input.nullForEmpty) return nullptr;
    HostString* s = host::NewString(
        bytes, input.guardPages ? host::Placement::GuardPage : host::Placement::Heap);
    made.push_back(s);
    return s;
  };
  host::StrCheckType(input.checkType);
  host::State().build = input.build;
  const host::StringArguments a{argument(input.source), argument(input.pattern),
                                argument(input.newText), input.fieldNumber};
  host::FailureRule rule;
  if (input.failure == fuzz::Failure::Nth) rule.nth = input.failAt;
  if (input.failure == fuzz::Failure::FromNth) rule.fromNth = input.failAt;
  host::SetFailureRule(rule);
  std::int32_t count = 0;
  HostString* result = host::CallStringMethod(LoggedMethods{}, method, a, &count);
  host::SetFailureRule({});
  const host::CallRecord call = host::LastCall();
  const std::int32_t status = host::StrError();

  std::string line = "status ";
  line += std::to_string(status);
  if (method == host::StringMethod::CountFields) {
    line += ", count ";
    line += std::to_string(count);
  } else if (result == nullptr) {
    line += ", null";
  } else {
    const std::string bytes = host::Bytes(result);
    line += ", ";
    line += std::to_string(bytes.size());
    line += " bytes ";
    line += Hex64(Digest(bytes));
    made.push_back(result);
  }
  line += ", requests";
  for (std::size_t size : host::RequestSizes(call)) {
    // From here on the output lives in pages on the DLL, whose page calls
    // commit ahead and so show fewer and larger requests than the heap's.
    if (size >= kSmallestPageBlock) {
      line += " then pages";
      break;
    }
    line += " ";
    line += std::to_string(size);
  }
  const std::vector<HostString*> arguments{a.source, a.pattern, a.newText};
  line += ", ";
  line += Trace(call, arguments);
  if (!call.errors.empty()) {
    line += ", host error: ";
    line += call.errors.front();
  }
  if (call.liveBlocksAfter != 0) line += ", blocks left";
  if (call.foreignFrees != 0) line += ", foreign frees";

  for (HostString* s : made) {
    if (host::IsHostString(s)) host::FreeString(s);
  }
  host::State().calls.clear();
  host::State().build = host::BuildBehaviour::Normal;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_replay CORPUS\n");
    return 2;
  }
  std::string error;
  if (!host::LoadPluginFile(QORSJIS_PLUGIN_PATH, false, &error)) {
    std::fprintf(stderr, "corpus_replay: %s\n", error.c_str());
    return 1;
  }
  if (host::AllocationSeam() == nullptr) {
    std::fprintf(stderr, "corpus_replay: no allocation seam in this build\n");
    return 1;
  }
  std::size_t inputs = 0;
  for (const Target& target : kTargets) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(argv[1]) / target.folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      fuzz::Input input;
      const bool cut =
          fuzz::CutInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), &input);
      const std::string line = cut ? ReplayOne(target.method, input) : "too short";
      std::printf("%s/%s: %s\n", target.folder, file.filename().string().c_str(), line.c_str());
      ++inputs;
    }
  }
  if (inputs == 0) {
    std::fprintf(stderr, "corpus_replay: no input under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
