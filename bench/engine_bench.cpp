// The engine's figures; see engine_bench.h. The kernels run through the
// engine linked into this program (the library file keeps its own choice,
// the fastest); each figure is checked against the reference scan first.
#include "bench/engine_bench.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bench/corpus.h"
#include "bench/jobs.h"
#include "bench/limits.h"
#include "bench/plugin_session.h"
#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "sjis/engine.h"

namespace bench {
namespace {

const StringMethods& Methods() {
  return LoadStringMethods(QORSJIS_PLUGIN_PATH);
}

const std::string& Corpus(CorpusKind kind) {
  static std::map<CorpusKind, std::string> made;
  std::string& text = made[kind];
  if (text.empty()) text = MakeCorpus(kind, 64 * kMiB);
  return text;
}

// The count jobs of the goal table that the shared job list lacks: many
// rejected hits (‹\›, the second byte of 表, ソ, 能), a lone lead byte, and
// a folded letter word.
const Job kExtraCounts[] = {
    {"count/backslash", Method::CountFields, "\x5C", ""},
    {"count/lead-81", Method::CountFields, "\x81", ""},
    {"count/sale-folded", Method::CountFields, "sale", ""},
};

// The accepted matches of the whole corpus through the engine's cursor with
// the kernel selected: what CountFields and a last-field scan cost without
// the host.
void TimeKernelScan(benchmark::State& state, ScanKernel kernel, const Job* job, CorpusKind kind) {
  if (!SelectScanKernel(kernel)) {
    state.SkipWithError("kernel not available on this CPU");
    return;
  }
  const std::string& text = Corpus(kind);
  const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* pattern = reinterpret_cast<const std::uint8_t*>(job->pattern.data());
  const auto m = static_cast<std::uint32_t>(job->pattern.size());
  const auto n = static_cast<std::uint32_t>(text.size());
  const MatchMode mode = ClassifyPattern(pattern, m, 0);
  const bool lastField = job->method == Method::NthField;
  auto scan = [&]() -> std::uint32_t {
    MatchCursor cursor;
    OpenMatchCursor(&cursor, source, n, pattern, m, mode);
    std::uint32_t count = 0;
    if (lastField) {
      std::uint32_t match = 0;
      while (NextAcceptedMatch(&cursor, &match)) ++count;
    } else {
      count = CountRemainingMatches(&cursor);
    }
    CloseMatchCursor(&cursor);
    return count + 1;
  };
  Job counting = *job;
  counting.method = Method::CountFields;
  if (std::to_string(scan()) != ExpectedAnswer(counting, text)) {
    state.SkipWithError("wrong count");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(scan());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
  state.counters["mode"] = mode;
}

void TimeVectorByteCount(benchmark::State& state, bool avx2, CorpusKind kind) {
  const std::string& text = Corpus(kind);
  if (avx2 && !ScanKernelAvailable(ScanKernel::Avx2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  auto count = [&]() {
    return avx2 ? VectorByteCountAvx2(text, ',') : VectorByteCountSse2(text, ',');
  };
  if (count() != MemchrCount(text, ',')) {
    state.SkipWithError("vector byte count differs");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(count());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

// Jobs through the library file on the 64 MiB corpora that the shared list
// lacks.
void TimeExtraJob(benchmark::State& state, const Job* job, CorpusKind kind) {
  static std::map<CorpusKind, HostString*> sources;
  HostString*& source = sources[kind];
  if (source == nullptr) source = host::NewString(Corpus(kind));
  const JobArguments arguments = MakeJobArguments(*job, source);
  if (std::to_string(CallJob(Methods(), *job, arguments)) != ExpectedAnswer(*job, View(source))) {
    state.SkipWithError("wrong count");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(CallJob(Methods(), *job, arguments));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source->length);
}

// ‹b› and 999 ‹a› over 8 MiB of ‹a›: quadratic for the skip-table search,
// beside a memchr pass over the same bytes.
constexpr std::size_t kWorstCaseBytes = 8 * kMiB;

const std::string& WorstCaseSource() {
  static const std::string text(kWorstCaseBytes, 'a');
  return text;
}

// The pattern over 8 MiB of ‹a›, where it never occurs: ‹b› + ‹a›×999 has
// no candidate at all; ‹a›×500 ‹b› ‹a›×499 makes every position a candidate
// whose verification fails half-way, the case the bounded verification and
// Two-Way are for.
void TimeWorstCase(benchmark::State& state, const std::string& patternText) {
  static HostString* source = host::NewString(WorstCaseSource());
  HostString* pattern = host::NewString(patternText);
  if (Methods().countFields(source, pattern) != 1) {
    state.SkipWithError("wrong count");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(Methods().countFields(source, pattern));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kWorstCaseBytes));
  }
  host::FreeString(pattern);
}

void TimeWorstCaseMemchr(benchmark::State& state) {
  const std::string& text = WorstCaseSource();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), 'b', text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kWorstCaseBytes));
}

// 200-byte lines of the corpus, one CountFields call per line, through the
// library file and the substitute host.
void TimeLines(benchmark::State& state, CorpusKind kind) {
  constexpr std::size_t kLines = 16;
  constexpr std::size_t kLineBytes = 200;
  static std::map<CorpusKind, std::vector<HostString*>> made;
  std::vector<HostString*>& lines = made[kind];
  const std::string& text = Corpus(kind);
  if (lines.empty()) {
    for (std::size_t i = 0; i < kLines; ++i)
      lines.push_back(host::NewString(text.substr(i * 4099, kLineBytes)));
  }
  HostString* comma = host::NewString(",");
  for (HostString* line : lines) {
    const Job job{"count/comma", Method::CountFields, ",", ""};
    if (std::to_string(Methods().countFields(line, comma)) != ExpectedAnswer(job, View(line))) {
      state.SkipWithError("wrong count");
      return;
    }
  }
  for (auto _ : state) {
    for (HostString* line : lines) benchmark::DoNotOptimize(Methods().countFields(line, comma));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kLineBytes));
  host::FreeString(comma);
}

// The same lines through the host's streaming path, as qor passes them: one
// source record re-aimed at each line in place, holds that only count.
void TimeLeanLines(benchmark::State& state, CorpusKind kind) {
  constexpr std::size_t kLines = 16;
  constexpr std::size_t kLineBytes = 200;
  const std::string& text = Corpus(kind);
  host::LeanMethods lean;
  std::string error;
  if (!host::PrepareLeanMethods(&lean, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Each line starts one byte into the corpus (the host byte in front).
  auto lineAt = [&text](std::size_t i) { return text.data() + 1 + i * 4099; };
  host::ReusableSource source = host::MakeReusableSource();
  HostString* comma = host::NewString(",");
  const Job job{"count/comma", Method::CountFields, ",", ""};
  bool right = true;
  for (std::size_t i = 0; i < kLines && right; ++i) {
    host::AimSource(&source, lineAt(i), kLineBytes);
    right = std::to_string(lean.countFields(source.string, comma)) ==
            ExpectedAnswer(job, std::string_view(lineAt(i), kLineBytes));
  }
  if (!right) {
    state.SkipWithError("wrong count on the lean path");
  } else {
    for (auto _ : state) {
      for (std::size_t i = 0; i < kLines; ++i) {
        host::AimSource(&source, lineAt(i), kLineBytes);
        benchmark::DoNotOptimize(lean.countFields(source.string, comma));
      }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kLineBytes));
  }
  host::FreeString(comma);
  host::ReleaseSource(&source);
}

}  // namespace

void RegisterEngineBenchmarks() {
  const CorpusKind kinds[] = {CorpusKind::Ascii, CorpusKind::Japanese};
  for (CorpusKind kind : kinds) {
    std::string name = std::string("lines200/") + CorpusName(kind) + "/count/comma";
    benchmark::RegisterBenchmark(name.c_str(), TimeLines, kind)->MinTime(0.2);
  }
  for (CorpusKind kind : kinds) {
    std::string name = std::string("lines200/") + CorpusName(kind) + "/lean-host-call/count/comma";
    benchmark::RegisterBenchmark(name.c_str(), TimeLeanLines, kind)->MinTime(0.2);
  }
  benchmark::RegisterBenchmark("worst/8MiB/b-then-999a", TimeWorstCase, "b" + std::string(999, 'a'))
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2);
  benchmark::RegisterBenchmark("worst/8MiB/500a-b-499a", TimeWorstCase,
                               std::string(500, 'a') + "b" + std::string(499, 'a'))
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2);
  benchmark::RegisterBenchmark("worst/8MiB/limit/memchr", TimeWorstCaseMemchr)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2);
  for (CorpusKind kind : kinds) {
    const std::string prefix = std::string("engine/") + CorpusName(kind) + "/64MiB/";
    for (bool avx2 : {false, true}) {
      benchmark::RegisterBenchmark(
          (prefix + (avx2 ? "limit/vector-count-comma-avx2" : "limit/vector-count-comma-sse2"))
              .c_str(),
          TimeVectorByteCount, avx2, kind)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
    for (const Job& job : kExtraCounts) {
      benchmark::RegisterBenchmark((prefix + "library/" + job.name).c_str(), TimeExtraJob, &job,
                                   kind)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
    for (ScanKernel kernel : kScanKernels) {
      auto add = [&](const Job& job) {
        if (job.method != Method::CountFields && job.method != Method::NthField) return;
        benchmark::RegisterBenchmark(
            (prefix + "kernel-" + ScanKernelName(kernel) + "/" + job.name).c_str(), TimeKernelScan,
            kernel, &job, kind)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
      };
      for (const Job& job : StringJobs()) add(job);
      for (const Job& job : kExtraCounts) add(job);
    }
  }
}

}  // namespace bench
