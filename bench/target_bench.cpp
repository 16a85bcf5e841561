// qor_target_bench: the same timings on every target build (x86_64 and i386
// Linux, the i686 DLL under Wine), without Google Benchmark, which has no
// MinGW build. It loads the built library file through the substitute host
// and times, on the generated corpora, the engine's count and last-field
// jobs beside the byte-count limits, and ReplaceAll's cost per output byte
// as the source grows, with and without the host's string build, beside the
// copies that bound it. Every job's answer is checked against the reference
// scan (a limit's against a byte count) before it is timed; a wrong answer
// is printed instead of a figure and the program exits 1.
//
//   qor_target_bench [--sizes MIB,...] [--count-mib N] [--jobs TEXT] [--smoke] [--plugin PATH]
//   qor_target_bench_linked [--kernel scalar|sse2|avx2] [same options but --plugin]
//
// qor_target_bench_linked has the plug-in's objects linked in, so that it
// can choose the engine's kernel (the library file always takes the fastest
// one): the figures of the SSE2 kernel, and of the scalar twin, on targets
// whose CPU has AVX2.
// --sizes: the sources of the scaling jobs (default 1,4,16,64; "none" for
// none); --count-mib:
// the Japanese corpus of the count jobs (default 64, 0 for none); --jobs:
// only the count jobs whose name holds the text (the limits always); --smoke:
// 64 KiB sources and one timed run, for the test that keeps this program
// working. Output, one line per figure, tab-separated:
//   count  JOB  MIB  SOURCE_BYTES  SECONDS
//   scale  JOB  MIB  OUTPUT_BYTES  SECONDS
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "bench/byte_counts.h"
#include "bench/corpus.h"
#include "bench/jobs.h"
#include "bench/plugin_session.h"
#include "bench/repeated_timing.h"
#include "bench/target_name.h"
#include "host/substitute_host.h"
#include "plugin/host_interface.h"
#include "reference/reference_model.h"
#if defined(QOR_TARGET_BENCH_LINKED)
#include "sjis/scan_dispatch.h"
#endif

namespace {

struct Settings {
  std::vector<double> scaleMib = {1, 4, 16, 64};  // scaling sources, in MiB
  double countMib = 64;                           // the count jobs' source
  std::string jobs;                               // only the count jobs whose name holds it
  bool smoke = false;                             // small sources, one run
  std::string plugin = QORSJIS_PLUGIN_PATH;
};

// The benchmarks' timing rule; a smoke run times once.
template <typename Run>
double MedianSeconds(const Settings& settings, Run run) {
  if (settings.smoke) return bench::SecondsOf(run);
  return bench::TimeRepeated(run).seconds;
}

std::size_t SourceBytes(const Settings& settings, double mib) {
  if (settings.smoke) return std::size_t{64} << 10;
  return static_cast<std::size_t>(mib * static_cast<double>(bench::kMiB));
}

int gWrong = 0;

void Wrong(const std::string& name, const std::string& why) {
  std::printf("wrong\t%s\t%s\n", name.c_str(), why.c_str());
  std::fflush(stdout);
  ++gWrong;
}

// Checks one call of the job against the reference scan; true when right.
bool Checked(const bench::StringMethods& methods, const bench::Job& job,
             const bench::JobArguments& arguments) {
  std::int32_t status = 0;
  const std::string answer = bench::AnswerOfJob(methods, job, arguments, &status);
  const std::string difference = bench::DescribeDifference(
      job, answer, bench::ExpectedAnswer(job, bench::View(arguments.source)));
  if (status == 0 && difference.empty()) return true;
  Wrong(job.name, "status " + std::to_string(status) + ", " +
                      (difference.empty() ? "answer as expected" : difference));
  return false;
}

// mib: the source's size, in MiB.
void Report(const char* kind, const std::string& name, std::size_t sourceBytes, std::size_t bytes,
            double seconds) {
  std::printf("%s\t%s\t%g\t%zu\t%.9f\n", kind, name.c_str(),
              static_cast<double>(sourceBytes) / static_cast<double>(bench::kMiB), bytes, seconds);
  std::fflush(stdout);
}

void TimeCountJobs(const Settings& settings, const bench::StringMethods& methods) {
  const std::size_t size = SourceBytes(settings, settings.countMib);
  HostString* source = host::NewString(bench::MakeCorpus(bench::CorpusKind::Japanese, size));
  for (const bench::Job& job : bench::StringJobs()) {
    if (job.method != bench::Method::CountFields && job.method != bench::Method::NthField) continue;
    if (job.name.find(settings.jobs) == std::string::npos) continue;
    const bench::JobArguments arguments = bench::MakeJobArguments(job, source);
    if (!Checked(methods, job, arguments)) continue;
    Report("count", job.name, size, size,
           MedianSeconds(settings, [&] { bench::CallJob(methods, job, arguments); }));
  }
  // The limits, on the same bytes: the count of ‹,›, which is never a
  // second byte, so every occurrence is a separator.
  const std::string_view text = bench::View(source);
  const std::size_t commas = model::AcceptedMatches(text, ",", 0).size();
  struct Limit {
    const char* name;
    bench::ByteCount count;
  };
  const Limit limits[] = {{"limit/memchr-loop-comma", &bench::MemchrLoopCount},
                          {"limit/byte-loop-comma", &bench::ByteLoopCount},
                          {"limit/sse2-count-comma", bench::Sse2ByteCount()},
                          {"limit/avx2-count-comma", bench::Avx2ByteCount()}};
  volatile std::size_t sink = 0;
  for (const Limit& limit : limits) {
    if (limit.count == nullptr) continue;
    const std::size_t counted = limit.count(text, ',');
    if (counted != commas) {
      Wrong(limit.name,
            "count " + std::to_string(counted) + ", expected " + std::to_string(commas));
      continue;
    }
    Report("count", limit.name, size, size,
           MedianSeconds(settings, [&] { sink = limit.count(text, ','); }));
  }
  (void)sink;
  host::FreeString(source);
}

// Lines of 200 bytes of the corpus, one qor_CountFields call per line: what
// a call costs when the text is short, reported as the lines' bytes.
void TimeShortLines(const Settings& settings, const bench::StringMethods& methods) {
  constexpr std::size_t kLines = 16;
  constexpr std::size_t kLineBytes = 200;
  const std::string text =
      bench::MakeCorpus(bench::CorpusKind::Japanese, kLines * 4099 + kLineBytes);
  std::vector<HostString*> lines;
  for (std::size_t i = 0; i < kLines; ++i) {
    lines.push_back(host::NewString(text.substr(i * 4099, kLineBytes)));
  }
  HostString* comma = host::NewString(",");
  const bench::Job job{"lines200/count/comma", bench::Method::CountFields, ",", ""};
  bool right = true;
  for (HostString* line : lines) {
    const std::string answer = std::to_string(methods.countFields(line, comma));
    if (answer != bench::ExpectedAnswer(job, bench::View(line))) {
      Wrong(job.name, "count " + answer);
      right = false;
      break;
    }
  }
  if (right) {
    volatile std::int32_t sink = 0;
    // Enough lines per timed run that the clock's resolution does not matter.
    constexpr int kRounds = 1000;
    const double seconds = MedianSeconds(settings, [&] {
      for (int round = 0; round < kRounds; ++round) {
        for (HostString* line : lines) sink = methods.countFields(line, comma);
      }
    });
    (void)sink;
    const std::size_t bytes = kRounds * kLines * kLineBytes;
    Report("count", job.name, bytes, bytes, seconds);
  }
  for (HostString* line : lines) host::FreeString(line);
  host::FreeString(comma);
}

// Fresh pages of size bytes, as the system gives a new block of that size
// (on Linux with the huge-page advice the output memory gives its own), or
// null. Each call's output starts in such pages, and so does the string the
// host builds from it.
char* FreshPages(std::size_t size) {
#if defined(_WIN32)
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  madvise(pages, size, MADV_HUGEPAGE);
  return static_cast<char*>(pages);
#endif
}

void FreePages(char* pages, std::size_t size) {
#if defined(_WIN32)
  (void)size;
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, size);
#endif
}

// The copies that bound a replacement of the source, each the source's size:
//   limit/memcpy             into a buffer the process reuses (warm pages);
//   limit/memcpy-fresh       into fresh pages, given back after: the output
//                            buffer's part, which a call cannot keep (an
//                            output below the page blocks' threshold comes
//                            from the heap instead, often warm, and may beat
//                            it);
//   limit/host-build         the host's REALBuildString of the bytes and the
//                            release of the string: the host's part of every
//                            call that gives a string;
//   limit/fresh-and-build    the two in turn: a replacement that wrote each
//                            byte once, with no scan, costs this.
void TimeCopyLimits(const Settings& settings, HostString* source) {
  const std::string_view text = bench::View(source);
  const std::size_t size = text.size();
  std::vector<char> copy(size);
  auto copyFresh = [&](bool check) {
    char* pages = FreshPages(size);
    if (pages == nullptr) return false;
    std::memcpy(pages, text.data(), size);
    const bool same = !check || std::memcmp(pages, text.data(), size) == 0;
    FreePages(pages, size);
    return same;
  };
  // The entry point the plug-in is given, as the resolver gives it.
  const auto build = reinterpret_cast<BuildStringFunction>(host::TheResolver()(kBuildStringName));
  auto buildAndFree = [&](const char* bytes) {
    HostString* built = build(bytes, static_cast<std::uint32_t>(size));
    const bool same = bench::View(built) == text;
    host::FreeString(built);
    return same;
  };
  std::memcpy(copy.data(), text.data(), size);
  if (std::memcmp(copy.data(), text.data(), size) != 0 || !copyFresh(true) ||
      !buildAndFree(copy.data())) {
    Wrong("limit/memcpy", "a copy differs");
    return;
  }
  Report("scale", "limit/memcpy", size, size,
         MedianSeconds(settings, [&] { std::memcpy(copy.data(), text.data(), size); }));
  Report("scale", "limit/memcpy-fresh", size, size,
         MedianSeconds(settings, [&] { copyFresh(false); }));
  Report("scale", "limit/host-build", size, size,
         MedianSeconds(settings, [&] { buildAndFree(copy.data()); }));
  Report("scale", "limit/fresh-and-build", size, size, MedianSeconds(settings, [&] {
           char* pages = FreshPages(size);
           if (pages == nullptr) return;
           std::memcpy(pages, text.data(), size);
           buildAndFree(pages);
           FreePages(pages, size);
         }));
}

// ‹,› lengthened to three bytes (d 2) and ‹、› {81 41} to four (d 2).
std::vector<bench::Job> ScalingJobs() {
  return {{"replaceall/comma-to-3", bench::Method::ReplaceAll, ",", "%2C"},
          {"replaceall/touten-to-4", bench::Method::ReplaceAll, "\x81\x41", "\x81\x41\x81\x41"}};
}

// The same job with the host's string build left out: the host hands the
// built bytes to a sink that only counts them, and makes no string of them.
// What the call costs beyond this is the host's part (limit/host-build).
void TimeLibraryPart(const Settings& settings, const bench::StringMethods& methods,
                     const bench::Job& job, const bench::JobArguments& arguments,
                     std::size_t output) {
  const std::string name = job.name + "/library-part";
  std::size_t sent = 0;
  host::ReuseResults(true, arguments.source);
  host::SendBuiltBytesTo(
      [](void* context, const char* /*bytes*/, std::uint32_t length) {
        *static_cast<std::size_t*>(context) += length;
      },
      &sent);
  bench::CallJob(methods, job, arguments);
  if (sent != output) {
    Wrong(name, "the host was sent " + std::to_string(sent) + " bytes, expected " +
                    std::to_string(output));
  } else {
    Report("scale", name, arguments.source->length, output,
           MedianSeconds(settings, [&] { bench::CallJob(methods, job, arguments); }));
  }
  host::SendBuiltBytesTo(nullptr, nullptr);
  host::ReuseResults(false, nullptr);
}

void TimeScaling(const Settings& settings, const bench::StringMethods& methods) {
  const std::vector<bench::Job> jobs = ScalingJobs();
  for (const double mib : settings.scaleMib) {
    const std::size_t size = SourceBytes(settings, mib);
    HostString* source = host::NewString(bench::MakeCorpus(bench::CorpusKind::Japanese, size));
    for (const bench::Job& job : jobs) {
      const bench::JobArguments arguments = bench::MakeJobArguments(job, source);
      if (!Checked(methods, job, arguments)) continue;
      std::int64_t output = 0;
      const double seconds =
          MedianSeconds(settings, [&] { output = bench::CallJob(methods, job, arguments); });
      Report("scale", job.name, size, static_cast<std::size_t>(output), seconds);
      TimeLibraryPart(settings, methods, job, arguments, static_cast<std::size_t>(output));
    }
    TimeCopyLimits(settings, source);
    host::FreeString(source);
    if (settings.smoke) break;
  }
}

bool ParseSizes(const char* text, std::vector<double>* sizes) {
  sizes->clear();
  if (std::strcmp(text, "none") == 0) return true;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    double mib = std::strtod(p, &end);
    if (end == p || mib <= 0) return false;
    sizes->push_back(mib);
    p = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return !sizes->empty();
}

#if defined(QOR_TARGET_BENCH_LINKED)
// Makes the kernel of that name the engine's; false when there is no such
// kernel or this CPU cannot run it.
bool SelectKernelNamed(const char* name) {
  for (ScanKernel kernel : kScanKernels) {
    if (std::strcmp(ScanKernelName(kernel), name) == 0) return SelectScanKernel(kernel);
  }
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--smoke") {
      settings.smoke = true;
    } else if (argument == "--sizes" && hasValue && ParseSizes(argv[i + 1], &settings.scaleMib)) {
      ++i;
    } else if (argument == "--count-mib" && hasValue) {
      settings.countMib = std::strtod(argv[++i], nullptr);
    } else if (argument == "--plugin" && hasValue) {
      settings.plugin = argv[++i];
    } else if (argument == "--jobs" && hasValue) {
      settings.jobs = argv[++i];
#if defined(QOR_TARGET_BENCH_LINKED)
    } else if (argument == "--kernel" && hasValue && SelectKernelNamed(argv[i + 1])) {
      ++i;
#endif
    } else {
      std::fprintf(
          stderr,
          "usage: qor_target_bench [--sizes MIB,...] [--count-mib N] [--jobs TEXT] "
          "[--smoke] [--plugin PATH] [--kernel scalar|sse2|avx2|avx512, linked in only]\n");
      return 2;
    }
  }
  std::printf("# %s; vector counts:%s%s\n", bench::TargetName(),
              bench::Sse2ByteCount() != nullptr ? " SSE2" : "",
              bench::Avx2ByteCount() != nullptr ? " AVX2" : "");
#if defined(QOR_TARGET_BENCH_LINKED)
  std::printf("# linked in, engine kernel %s\n", ScanKernelName(ActiveScanKernel()));
  const bench::StringMethods& methods = bench::LinkedStringMethods(&REALPluginMain);
#else
  const bench::StringMethods& methods = bench::LoadStringMethods(settings.plugin.c_str());
#endif
  if (settings.countMib > 0) {
    TimeCountJobs(settings, methods);
    TimeShortLines(settings, methods);
  }
  TimeScaling(settings, methods);
  host::ResetHost();
  return gWrong == 0 ? 0 : 1;
}
