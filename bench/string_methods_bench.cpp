// In-process figures of the four string methods through the substitute
// host: per call on a 60-byte CSV record, bytes per second on 1, 16 and 64
// MiB corpora with the limits beside them (memchr, memmem, plain copies),
// and time against source size for counting and a lengthening replacement.
// Every benchmark first checks one answer against the reference scan and
// reports an error instead of a figure when it differs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bench/corpus.h"
#include "bench/engine_bench.h"
#include "bench/jobs.h"
#include "bench/limits.h"
#include "host/lean_call.h"
#include "host/method_call.h"
#include "host/substitute_host.h"

namespace bench {
namespace {

int gFailures = 0;  // benchmarks that reported an error (a wrong answer) instead of a figure

const StringMethods& Methods() {
  return LoadStringMethods(QORSJIS_PLUGIN_PATH);
}

// The sources, made on first use (so that a filtered run makes only what it
// needs) and kept for the whole run. Size 0 stands for the short record.
HostString* Source(CorpusKind kind, std::size_t size) {
  static std::map<std::pair<CorpusKind, std::size_t>, HostString*> sources;
  HostString*& source = sources[{kind, size}];
  if (source == nullptr)
    source = host::NewString(size == 0 ? std::string(ShortLine(kind)) : MakeCorpus(kind, size));
  return source;
}

// The arguments of a job on a source, made once per pair.
const JobArguments& Arguments(const Job& job, HostString* source) {
  static std::map<std::pair<const Job*, HostString*>, JobArguments> made;
  auto found = made.find({&job, source});
  if (found == made.end())
    found = made.emplace(std::pair{&job, source}, MakeJobArguments(job, source)).first;
  return found->second;
}

const Job* FindJob(std::string_view name) {
  for (const Job& job : StringJobs()) {
    if (job.name == name) return &job;
  }
  std::fprintf(stderr, "bench: no job %.*s\n", static_cast<int>(name.size()), name.data());
  std::exit(2);
}

bool Fail(benchmark::State& state, const std::string& why) {
  ++gFailures;
  state.SkipWithError(why.c_str());
  return false;
}

// One call compared with the reference answer, before anything is timed.
bool CheckJob(benchmark::State& state, const Job& job, const JobArguments& arguments) {
  std::int32_t status = 0;
  std::string answer = AnswerOfJob(Methods(), job, arguments, &status);
  if (status != 0) return Fail(state, "status " + std::to_string(status));
  std::string difference =
      DescribeDifference(job, answer, ExpectedAnswer(job, View(arguments.source)));
  if (!difference.empty()) return Fail(state, "wrong answer: " + difference);
  return true;
}

void TimeJob(benchmark::State& state, const Job* jobEntry, CorpusKind kind, std::size_t size) {
  const Job& job = *jobEntry;
  const JobArguments& arguments = Arguments(job, Source(kind, size));
  if (!CheckJob(state, job, arguments)) return;
  for (auto _ : state) benchmark::DoNotOptimize(CallJob(Methods(), job, arguments));
  std::int64_t length = arguments.source->length;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// The same call through the host's full method call, which logs every
// hold, release and build and copies the result into its record: what a
// test pays per call, beside what the library costs.
void TimeLoggedCall(benchmark::State& state, const Job* jobEntry, CorpusKind kind) {
  const Job& job = *jobEntry;
  const JobArguments& arguments = Arguments(job, Source(kind, 0));
  if (!CheckJob(state, job, arguments)) return;
  for (auto _ : state) {
    HostString* result = nullptr;
    switch (job.method) {
      case Method::CountFields:
        benchmark::DoNotOptimize(host::CountFields(arguments.source, arguments.pattern));
        break;
      case Method::NthField:
        result = host::NthField(arguments.source, arguments.pattern, arguments.fieldNumber);
        break;
      case Method::ReplaceAll:
        result = host::ReplaceAll(arguments.source, arguments.pattern, arguments.newText);
        break;
      case Method::Replace:
        result = host::Replace(arguments.source, arguments.pattern, arguments.newText);
        break;
    }
    if (result != nullptr) host::FreeString(result);
    host::State().calls.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * arguments.source->length);
}

// The same call through the host's streaming path, as qor makes it: a
// source record re-aimed at the text, holds that only count, and one result
// record reused from call to call (a field or an unchanged text is not
// copied). What a host that streams lines pays per call.
void TimeLeanCall(benchmark::State& state, const Job* jobEntry, CorpusKind kind) {
  const Job& job = *jobEntry;
  const JobArguments& arguments = Arguments(job, Source(kind, 0));
  host::LeanMethods lean;
  std::string error;
  if (!host::PrepareLeanMethods(&lean, &error)) {
    Fail(state, error);
    return;
  }
  host::ReusableSource source = host::MakeReusableSource();
  host::AimSource(&source, arguments.source->buffer + 1, arguments.source->length);
  host::ReuseResultsFor(&source);
  JobArguments leanArguments = arguments;
  leanArguments.source = source.string;
  std::int32_t count = 0;
  HostString* first = host::CallStringMethod(lean, job.method, leanArguments, &count);
  const std::string answer =
      job.method == Method::CountFields ? std::to_string(count) : std::string(host::TextOf(first));
  host::ReleaseResult(first);
  const std::string difference =
      DescribeDifference(job, answer, ExpectedAnswer(job, View(arguments.source)));
  if (lean.strError() != 0 || !difference.empty()) {
    host::ReleaseSource(&source);
    Fail(state, "wrong answer on the lean path: " + difference);
    return;
  }
  for (auto _ : state) {
    HostString* result = host::CallStringMethod(lean, job.method, leanArguments, &count);
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(result);
    host::ReleaseResult(result);
  }
  host::ReleaseSource(&source);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * arguments.source->length);
}

// What the substitute host alone costs per call: the holds and releases of
// a count, and those of a string method with the build and release of a
// 20-byte result. Subtract it from a short call for the library's share.
void TimeHostEntryPoints(benchmark::State& state, bool stringResult) {
  HostResolver resolver = host::TheResolver();
  auto lock = reinterpret_cast<LockStringFunction>(resolver(kLockStringName));
  auto unlock = reinterpret_cast<UnlockStringFunction>(resolver(kUnlockStringName));
  auto build = reinterpret_cast<BuildStringFunction>(resolver(kBuildStringName));
  const JobArguments& arguments =
      Arguments(*FindJob("replaceall/comma-to-3"), Source(CorpusKind::Ascii, 0));
  for (auto _ : state) {
    lock(arguments.source);
    lock(arguments.pattern);
    if (stringResult) lock(arguments.newText);
    unlock(arguments.source);
    unlock(arguments.pattern);
    if (stringResult) {
      unlock(arguments.newText);
      HostString* result = build(arguments.source->buffer + 1, 20);
      benchmark::DoNotOptimize(result);
      host::FreeString(result);
    }
  }
}

// The limits: what the machine does with the same bytes and no Shift_JIS
// rules. Copy goes into one buffer made beforehand; FreshCopy obtains a new
// buffer for every copy and releases it, as every string result does: above
// the C library's mapping threshold that buffer comes as fresh pages.
// FreshCopyOfResult does the same with the bytes of comma-to-3's result,
// the size of what that replacement writes and the host copies.
enum class Limit { MemchrComma, MemmemTouten, MemmemSizeS, Copy, FreshCopy, FreshCopyOfResult };

// One fresh-buffer copy of text per iteration.
void TimeFreshCopies(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    void* fresh = std::malloc(text.size());
    if (fresh == nullptr) {
      Fail(state, "no memory for the copy");
      return;
    }
    std::memcpy(fresh, text.data(), text.size());
    benchmark::DoNotOptimize(fresh);
    benchmark::ClobberMemory();
    std::free(fresh);
  }
}

void TimeLimit(benchmark::State& state, Limit limit, CorpusKind kind, std::size_t size) {
  std::string_view text = View(Source(kind, size));
  const std::string_view touten = "\x81\x41";
  const std::string_view sizeS = "\x53\x83\x54\x83\x43\x83\x59";
  switch (limit) {
    case Limit::MemchrComma: {
      std::size_t expected = NaiveCount(text, ",");
      if (MemchrCount(text, ',') != expected) {
        Fail(state, "memchr count differs");
        return;
      }
      for (auto _ : state) benchmark::DoNotOptimize(MemchrCount(text, ','));
      break;
    }
    case Limit::MemmemTouten:
    case Limit::MemmemSizeS: {
      std::string_view pattern = limit == Limit::MemmemTouten ? touten : sizeS;
      std::size_t expected = NaiveCount(text, pattern);
      if (MemmemCount(text, pattern) != expected) {
        Fail(state, "memmem count differs");
        return;
      }
      for (auto _ : state) benchmark::DoNotOptimize(MemmemCount(text, pattern));
      break;
    }
    case Limit::Copy: {
      std::string copy(text.size(), '\0');
      std::memcpy(copy.data(), text.data(), text.size());
      if (copy != text) {
        Fail(state, "copy differs");
        return;
      }
      for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
      }
      break;
    }
    case Limit::FreshCopy:
      TimeFreshCopies(state, text);
      break;
    case Limit::FreshCopyOfResult:
      TimeFreshCopies(state, ExpectedAnswer(*FindJob("replaceall/comma-to-3"), text));
      break;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

// Time against size: N is the source for counting and the output for the
// replacement, whose cost must follow what it writes.
void TimeScaling(benchmark::State& state, const Job* jobEntry, CorpusKind kind) {
  const Job& job = *jobEntry;
  std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
  const JobArguments& arguments = Arguments(job, Source(kind, size));
  if (!CheckJob(state, job, arguments)) return;
  std::int64_t n = 0;
  for (auto _ : state) n = CallJob(Methods(), job, arguments);
  if (job.method == Method::CountFields) n = arguments.source->length;
  state.SetComplexityN(n);
  state.counters["n_bytes"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * arguments.source->length);
}

void RegisterAll() {
  const CorpusKind kinds[] = {CorpusKind::Ascii, CorpusKind::Japanese};
  for (CorpusKind kind : kinds) {
    for (const Job& job : StringJobs()) {
      std::string name = std::string("short/") + CorpusName(kind) + "/" + job.name;
      benchmark::RegisterBenchmark(name.c_str(), TimeJob, &job, kind, std::size_t{0})
          ->Unit(benchmark::kNanosecond)
          ->MinTime(0.1);
    }
  }
  for (const char* jobName :
       {"count/comma", "lastfield/comma", "replaceall/comma-to-3", "replace/first-comma"}) {
    std::string name = std::string("short/ascii/logged-host-call/") + jobName;
    benchmark::RegisterBenchmark(name.c_str(), TimeLoggedCall, FindJob(jobName), CorpusKind::Ascii)
        ->Unit(benchmark::kNanosecond)
        ->MinTime(0.1);
  }
  for (CorpusKind kind : kinds) {
    for (const Job& job : StringJobs()) {
      std::string name = std::string("short/") + CorpusName(kind) + "/lean-host-call/" + job.name;
      benchmark::RegisterBenchmark(name.c_str(), TimeLeanCall, &job, kind)
          ->Unit(benchmark::kNanosecond)
          ->MinTime(0.1);
    }
  }
  benchmark::RegisterBenchmark("short/ascii/host-entry-points/count-shape", TimeHostEntryPoints,
                               false)
      ->Unit(benchmark::kNanosecond)
      ->MinTime(0.1);
  benchmark::RegisterBenchmark("short/ascii/host-entry-points/string-shape", TimeHostEntryPoints,
                               true)
      ->Unit(benchmark::kNanosecond)
      ->MinTime(0.1);
  const std::pair<Limit, const char*> limits[] = {
      {Limit::MemchrComma, "limit/memchr-comma"},
      {Limit::MemmemTouten, "limit/memmem-touten"},
      {Limit::MemmemSizeS, "limit/memmem-S-size"},
      {Limit::Copy, "limit/memcpy"},
      {Limit::FreshCopy, "limit/malloc-memcpy-free"},
      {Limit::FreshCopyOfResult, "limit/malloc-memcpy-free/comma-to-3-result"}};
  for (CorpusKind kind : kinds) {
    for (std::size_t mib : {std::size_t{1}, std::size_t{16}, std::size_t{64}}) {
      std::string prefix =
          std::string("large/") + CorpusName(kind) + "/" + std::to_string(mib) + "MiB/";
      for (const Job& job : StringJobs()) {
        benchmark::RegisterBenchmark((prefix + job.name).c_str(), TimeJob, &job, kind, mib * kMiB)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
      }
      for (const auto& [limit, label] : limits) {
        benchmark::RegisterBenchmark((prefix + label).c_str(), TimeLimit, limit, kind, mib * kMiB)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
      }
    }
  }
  for (CorpusKind kind : kinds) {
    for (const char* jobName : {"count/comma", "replaceall/comma-to-3"}) {
      std::string name = std::string("scaling/") + CorpusName(kind) + "/" + jobName;
      benchmark::RegisterBenchmark(name.c_str(), TimeScaling, FindJob(jobName), kind)
          ->Arg(1)
          ->Arg(4)
          ->Arg(16)
          ->Arg(64)
          ->Complexity(benchmark::oN)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Methods();
  bench::RegisterAll();
  bench::RegisterEngineBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  host::ResetHost();
  if (bench::gFailures != 0) {
    std::fprintf(stderr, "bench: %d benchmarks failed their check and were not timed\n",
                 bench::gFailures);
    return 1;
  }
  return 0;
}
