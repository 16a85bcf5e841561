// qorsjis_jobs: the qorsjis side of bench/compare, timed the way the peers
// time themselves. "--list" prints the jobs for the peers (name, method,
// pattern in hex, folding, new text in hex or "-"); "FILE DIR" runs each job
// on the file's bytes, checks the answer against the reference scan, writes
// it to DIR/NAME.out and prints "NAME<TAB>SECONDS<TAB>REPETITIONS", the
// median of the timed runs after one warm-up; then the limits the same way.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/jobs.h"
#include "bench/limits.h"
#include "bench/repeated_timing.h"
#include "host/substitute_host.h"
#include "reference/hex.h"

namespace {

using bench::Job;

using bench::TimeRepeated;
using bench::Timing;

// The slash in a job's name would make the path point into a subdirectory, which opening a stream
// does not create. "count/comma" therefore becomes "count_comma.out", directly in the answer
// directory.
std::string FileName(const std::string& jobName) {
  std::string name = jobName;
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".out";
}

// Binary mode keeps the answer's bytes as they are, with no line-end translation. If the open
// fails, the write does nothing and the result is false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void ListJobs() {
  for (const Job& job : bench::StringJobs()) {
    // Only the replacing jobs carry a new text; the others print "-", so that every row has five
    // columns. Pattern and new text go out in hex because they may hold Shift_JIS bytes.
    bool replaces = job.method == bench::Method::ReplaceAll || job.method == bench::Method::Replace;
    std::printf("%s\t%s\t%s\t%s\t%s\n", job.name.c_str(), bench::MethodName(job.method),
                model::HexDigits(job.pattern).c_str(),
                bench::FoldsLetters(job) ? "letters" : "exact",
                replaces ? model::HexDigits(job.newText).c_str() : "-");
  }
}

int RunJobs(const char* path, const std::string& answerDir) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The buffer iterators leave the stream's state alone, so a failed open is what shows here, as a
  // fail bit without end of file.
  if (!in.good() && !in.eof()) {
    std::perror(path);
    return 1;
  }
  // The malloc limit below reads back the byte at size / 2, which an empty file does not have.
  if (bytes.empty()) {
    std::fprintf(stderr, "qorsjis_jobs: %s is empty\n", path);
    return 1;
  }
  const bench::StringMethods& methods = bench::LoadStringMethods(QORSJIS_PLUGIN_PATH);
  HostString* source = host::NewString(bytes);
  int wrong = 0;
  for (const Job& job : bench::StringJobs()) {
    // Made once, outside the timing: for an NthField job this runs a whole reference scan to find
    // the field number.
    bench::JobArguments arguments = bench::MakeJobArguments(job, source);
    std::int32_t status = 0;
    std::string answer = bench::AnswerOfJob(methods, job, arguments, &status);
    std::string difference =
        bench::DescribeDifference(job, answer, bench::ExpectedAnswer(job, bytes));
    // Both must hold: the right bytes with a nonzero status still count as wrong. A wrong job is
    // timed and printed all the same, and shows in the exit code.
    if (status != 0 || !difference.empty()) {
      std::fprintf(stderr, "qorsjis_jobs: %s: status %d, %s\n", job.name.c_str(), status,
                   difference.empty() ? "answer as expected" : difference.c_str());
      ++wrong;
    }
    if (!WriteFile(answerDir + "/" + FileName(job.name), answer)) {
      std::perror(answerDir.c_str());
      return 1;
    }
    Timing timing = TimeRepeated([&] { bench::CallJob(methods, job, arguments); });
    std::printf("%s\t%.9f\t%d\n", job.name.c_str(), timing.seconds, timing.repetitions);
    // Each row leaves at once, even into a pipe, so a long run can be followed.
    std::fflush(stdout);
  }
  // The limits; their counts are checked as in the in-process benchmarks.
  const std::string_view touten = "\x81\x41";
  // Sized beforehand, so the memcpy limit times the copy alone and no allocation.
  std::string copy(bytes.size(), '\0');
  // Every store to a volatile must happen, which keeps the compiler from dropping the timed work
  // as unused.
  volatile std::size_t sink = 0;
  auto report = [](const char* name, Timing timing) {
    std::printf("%s\t%.9f\t%d\n", name, timing.seconds, timing.repetitions);
  };
  auto check = [&wrong](const char* name, bool right) {
    if (right) return;
    std::fprintf(stderr, "qorsjis_jobs: %s: wrong answer\n", name);
    ++wrong;
  };
  check("limit/memchr-comma", bench::MemchrCount(bytes, ',') == bench::NaiveCount(bytes, ","));
  report("limit/memchr-comma", TimeRepeated([&] { sink = bench::MemchrCount(bytes, ','); }));
  check("limit/memmem-touten",
        bench::MemmemCount(bytes, touten) == bench::NaiveCount(bytes, touten));
  report("limit/memmem-touten", TimeRepeated([&] { sink = bench::MemmemCount(bytes, touten); }));
  report("limit/memcpy", TimeRepeated([&] {
           std::memcpy(copy.data(), bytes.data(), bytes.size());
           sink = static_cast<unsigned char>(copy[copy.size() / 2]);
         }));
  // Checked after the timing, unlike the two counts, because the timed runs are what fill the
  // copy.
  check("limit/memcpy", copy == bytes);
  report("limit/malloc-memcpy-free", TimeRepeated([&] {
           void* fresh = std::malloc(bytes.size());
           if (fresh == nullptr) return;
           std::memcpy(fresh, bytes.data(), bytes.size());
           sink = static_cast<const unsigned char*>(fresh)[bytes.size() / 2];
           std::free(fresh);
         }));
  (void)sink;
  host::ResetHost();
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    ListJobs();
    return 0;
  }
  // Wrong usage exits with 2; a file that cannot be read or a wrong answer exits with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: qorsjis_jobs --list | qorsjis_jobs FILE ANSWER_DIR\n");
    return 2;
  }
  return RunJobs(argv[1], argv[2]);
}
