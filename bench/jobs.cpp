// The job table and its answers; see jobs.h. The last field's number is the
// reference count of separators plus one, so NthField always asks for a
// field that exists and scans the whole source to reach it.
#include "bench/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/substitute_host.h"

namespace bench {
namespace {

const char kTouten[] = "\x81\x41";                     // 、
const char kSizeS[] = "\x53\x83\x54\x83\x43\x83\x59";  // Sサイズ

std::vector<Job> MakeJobs() {
  struct Separator {
    const char* label;
    const char* bytes;
    Folding folding;
  };
  const Separator separators[] = {
      {"comma", ",", Folding::Exact},                 // mode 0: never a second byte
      {"bar", "|", Folding::Exact},                   // mode 1: the second byte of ポ
      {"touten", kTouten, Folding::Exact},            // mode 1, two bytes
      {"x-folded", "x", Folding::Letters},            // mode 3
      {"S-size-verified", kSizeS, Folding::Letters},  // mode 5
  };
  std::vector<Job> jobs;
  for (const Separator& s : separators)
    jobs.push_back({std::string("count/") + s.label, Method::CountFields, s.bytes, s.folding, ""});
  for (const Separator& s : separators)
    jobs.push_back({std::string("lastfield/") + s.label, Method::NthField, s.bytes, s.folding, ""});
  jobs.push_back({"replaceall/comma-to-3", Method::ReplaceAll, ",", Folding::Exact, "%2C"});
  jobs.push_back({"replaceall/bar-to-2", Method::ReplaceAll, "|", Folding::Exact, "||"});
  jobs.push_back({"replaceall/touten-to-1", Method::ReplaceAll, kTouten, Folding::Exact, ","});
  jobs.push_back({"replace/first-comma", Method::Replace, ",", Folding::Exact, ";"});
  return jobs;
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
  switch (method) {
    case Method::CountFields:
      return "CountFields";
    case Method::NthField:
      return "NthField";
    case Method::ReplaceAll:
      return "ReplaceAll";
    case Method::Replace:
      return "Replace";
  }
  return "?";
}

std::int32_t LastFieldNumber(const Job& job, std::string_view source) {
  std::size_t fields = CountAccepted(source, job.pattern, job.folding) + 1;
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
      return CountText(static_cast<std::int64_t>(CountAccepted(source, job.pattern, job.folding)) +
                       1);
    case Method::NthField: {
      std::size_t lastStart = 0;
      ForEachAccepted(source, job.pattern, job.folding,
                      [&lastStart, m](std::size_t offset) { lastStart = offset + m; });
      return std::string(source.substr(lastStart));
    }
    case Method::ReplaceAll:
    case Method::Replace: {
      std::string out;
      std::size_t copied = 0;
      bool done = false;
      ForEachAccepted(source, job.pattern, job.folding, [&](std::size_t offset) {
        if (done) return;
        out.append(source.substr(copied, offset - copied));
        out.append(job.newText);
        copied = offset + m;
        done = job.method == Method::Replace;
      });
      out.append(source.substr(copied));
      return out;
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

namespace {

// The string a NthField, ReplaceAll or Replace job gives (the caller frees
// it); never called for counting.
HostString* CallStringJob(const StringMethods& methods, const Job& job,
                          const JobArguments& arguments) {
  switch (job.method) {
    case Method::NthField:
      return methods.nthField(arguments.source, arguments.pattern, arguments.fieldNumber);
    case Method::ReplaceAll:
      return methods.replaceAll(arguments.source, arguments.pattern, arguments.newText);
    case Method::Replace:
      return methods.replace(arguments.source, arguments.pattern, arguments.newText);
    case Method::CountFields:
      break;
  }
  return nullptr;
}

}  // namespace

std::int64_t CallJob(const StringMethods& methods, const Job& job, const JobArguments& arguments) {
  if (job.method == Method::CountFields)
    return methods.countFields(arguments.source, arguments.pattern);
  HostString* result = CallStringJob(methods, job, arguments);
  if (result == nullptr) return 0;
  std::int64_t length = result->length;
  host::FreeString(result);
  return length;
}

std::string AnswerOfJob(const StringMethods& methods, const Job& job, const JobArguments& arguments,
                        std::int32_t* status) {
  std::string answer;
  if (job.method == Method::CountFields) {
    answer = CountText(methods.countFields(arguments.source, arguments.pattern));
    *status = methods.strError();
    return answer;
  }
  HostString* result = CallStringJob(methods, job, arguments);
  *status = methods.strError();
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
         "; first difference at byte " + std::to_string(at) + ": " + Hex(answer.substr(from, 24)) +
         " against " + Hex(expected.substr(from, 24)) + " (from byte " + std::to_string(from) + ")";
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

}  // namespace bench
