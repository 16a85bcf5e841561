// The job table and its answers; see jobs.h. The last field's number is the
// reference count of separators plus one, so NthField always asks for a
// field that exists and scans the whole source to reach it.
#include "bench/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/substitute_host.h"
#include "reference/hex.h"
#include "reference/reference_model.h"

namespace bench {
namespace {

const char kTouten[] = "\x81\x41";                     // 、
const char kSizeS[] = "\x53\x83\x54\x83\x43\x83\x59";  // Sサイズ

std::vector<Job> MakeJobs() {
  struct Separator {
    const char* label;
    const char* bytes;
  };
  const Separator separators[] = {
      {"comma", ","},               // mode 0: never a second byte
      {"bar", "|"},                 // mode 1: the second byte of ポ
      {"touten", kTouten},          // mode 1, two bytes
      {"x-folded", "x"},            // mode 3
      {"S-size-verified", kSizeS},  // mode 5
  };
  std::vector<Job> jobs;
  for (const Separator& s : separators)
    jobs.push_back({std::string("count/") + s.label, Method::CountFields, s.bytes, ""});
  for (const Separator& s : separators)
    jobs.push_back({std::string("lastfield/") + s.label, Method::NthField, s.bytes, ""});
  jobs.push_back({"replaceall/comma-to-3", Method::ReplaceAll, ",", "%2C"});
  jobs.push_back({"replaceall/bar-to-2", Method::ReplaceAll, "|", "||"});
  jobs.push_back({"replaceall/touten-to-1", Method::ReplaceAll, kTouten, ","});
  jobs.push_back({"replace/first-comma", Method::Replace, ",", ";"});
  return jobs;
}

// The accepted matches of the job's pattern, as the library classifies it
// with the pattern check off.
std::vector<std::uint32_t> AcceptedMatches(const Job& job, std::string_view source) {
  return model::AcceptedMatches(source, job.pattern, model::Mode(job.pattern, 0));
}

std::string CountText(std::int64_t count) {
  return std::to_string(count);
}

// One host string per distinct pattern or new text: the host finds a string
// by walking all it has made, so a run with fewer strings measures less of
// the host.
HostString* SharedString(const std::string& bytes) {
  static std::map<std::string, HostString*> made;
  HostString*& s = made[bytes];
  if (s == nullptr) s = host::NewString(bytes);
  return s;
}

}  // namespace

const std::vector<Job>& StringJobs() {
  static const std::vector<Job> jobs = MakeJobs();
  return jobs;
}

const char* MethodName(Method method) {
  // The registered name without its "qor_".
  return host::MethodName(method) + 4;
}

std::int32_t LastFieldNumber(const Job& job, std::string_view source) {
  std::size_t fields = AcceptedMatches(job, source).size() + 1;
  if (fields > INT32_MAX) {
    std::fprintf(stderr, "bench: %zu fields do not fit a field number\n", fields);
    std::exit(2);
  }
  return static_cast<std::int32_t>(fields);
}

std::string ExpectedAnswer(const Job& job, std::string_view source) {
  const std::size_t m = job.pattern.size();
  switch (job.method) {
    case Method::CountFields:
      return CountText(static_cast<std::int64_t>(AcceptedMatches(job, source).size()) + 1);
    case Method::NthField: {
      const std::vector<std::uint32_t> matches = AcceptedMatches(job, source);
      const std::size_t lastStart = matches.empty() ? 0 : matches.back() + m;
      return std::string(source.substr(lastStart));
    }
    case Method::ReplaceAll:
    case Method::Replace: {
      const std::vector<std::uint32_t> matches = AcceptedMatches(job, source);
      if (job.method == Method::Replace && !matches.empty())
        return model::Spliced(source, m, {matches.front()}, job.newText);
      return model::Spliced(source, m, matches, job.newText);
    }
  }
  return {};
}

JobArguments MakeJobArguments(const Job& job, HostString* source) {
  JobArguments arguments{source, SharedString(job.pattern), nullptr, 0};
  if (job.method == Method::ReplaceAll || job.method == Method::Replace)
    arguments.newText = SharedString(job.newText);
  if (job.method == Method::NthField) arguments.fieldNumber = LastFieldNumber(job, View(source));
  return arguments;
}

std::int64_t CallJob(const StringMethods& methods, const Job& job, const JobArguments& arguments) {
  std::int32_t count = 0;
  HostString* result = host::CallStringMethod(methods, job.method, arguments, &count);
  if (result == nullptr) return count;
  std::int64_t length = result->length;
  host::FreeString(result);
  return length;
}

std::string AnswerOfJob(const StringMethods& methods, const Job& job, const JobArguments& arguments,
                        std::int32_t* status) {
  std::string answer;
  std::int32_t count = 0;
  HostString* result = host::CallStringMethod(methods, job.method, arguments, &count);
  *status = methods.strError();
  if (job.method == Method::CountFields) return CountText(count);
  if (result != nullptr) {
    answer = std::string(View(result));
    host::FreeString(result);
  }
  return answer;
}

std::string DescribeDifference(const Job& job, std::string_view answer, std::string_view expected) {
  if (answer == expected) return {};
  if (job.method == Method::CountFields)
    return "count " + std::string(answer) + ", expected " + std::string(expected);
  std::size_t at = 0;
  while (at < answer.size() && at < expected.size() && answer[at] == expected[at]) ++at;
  std::size_t from = at < 8 ? 0 : at - 8;
  return std::to_string(answer.size()) + " bytes, expected " + std::to_string(expected.size()) +
         "; first difference at byte " + std::to_string(at) + ": " +
         model::Hex(answer.substr(from, 24)) + " against " + model::Hex(expected.substr(from, 24)) +
         " (from byte " + std::to_string(from) + ")";
}

bool FoldsLetters(const Job& job) {
  return model::Mode(job.pattern, 0) >= 2;
}

}  // namespace bench
