// qor_call_bench: what one call costs on a short record, on every target
// build (x86_64 and i386 Linux, the i686 DLL under Wine). Each of the four
// string methods runs on records of 3, 20, 60 and 200 bytes with the
// pattern ‹,›, ‹、› {81 41} or the folded letter ‹a›, through the library
// file and beside the lean twin of bench/lean_methods.h in the same process,
// both called through function pointers on the host's streaming path. Every
// record's answer (result, status) is checked equal on both sides before
// anything is timed; a difference is printed and the program exits 1. The
// two sides are timed in alternating rounds, the median of each kept.
//
//   qor_call_bench [--smoke] [--row METHOD/PATTERN/BYTES] [--plugin PATH]
//
// --smoke checks the answers and times one short round, for the test that
// keeps this program working; --row runs that row only (count/comma/3), for
// a profile of one kind of call. Output, one line per row, tab-separated:
//   call  METHOD  PATTERN  BYTES  LIBRARY_NS  LEAN_NS  RATIO
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/lean_methods.h"
#include "bench/plugin_session.h"
#include "bench/target_name.h"
#include "host/lean_call.h"
#include "host/substitute_host.h"

namespace {

enum class Method { Count, Nth, ReplaceAll, Replace };

const char* MethodName(Method method) {
  switch (method) {
    case Method::Count:
      return "count";
    case Method::Nth:
      return "nth2";
    case Method::ReplaceAll:
      return "replaceall";
    case Method::Replace:
      return "replace";
  }
  return "?";
}

struct Pattern {
  const char* name;
  const char* bytes;
};

const Pattern kPatterns[] = {{"comma", ","}, {"touten", "\x81\x41"}, {"letter-a", "a"}};
const std::uint32_t kSizes[] = {3, 20, 60, 200};
constexpr int kRecords = 8;  // per row, so that no one record is learnt by the branch predictor

// One side's methods, called the same way on both sides.
struct Side {
  CountFieldsMethod countFields;
  NthFieldMethod nthField;
  ReplaceMethod replaceAll;
  ReplaceMethod replace;
  StatusMethod strError;
};

// A record of exactly size bytes: fields of one to size / 6 characters (ASCII
// letters and digits, kana, and the pair {89 81} before ‹A›, a decoy whose
// second byte and the next make {81 41}) joined by the pattern, made from a
// fixed seed. A pair the cut would split ends as ‹z›.
std::string MakeRecord(const char* pattern, std::uint32_t size, std::uint32_t seed) {
  static const char* const kPieces[] = {
      "b", "x", "Q", "7", "\x83\x41", "\x83\x43", "\x93\xFA", "\x89\x81\x41", "a", "k"};
  std::uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const std::uint32_t widest = std::max<std::uint32_t>(1, size / 6);
  std::string text;
  while (text.size() < size) {
    const std::uint32_t pieces = 1 + next() % widest;
    for (std::uint32_t i = 0; i < pieces; ++i) text += kPieces[next() % std::size(kPieces)];
    text += pattern;
  }
  // Rotate so that records do not all begin alike, then cut.
  const std::size_t shift = next() % text.size();
  std::size_t at = 0;
  // Only at a character start, so that the text stays well formed.
  for (std::size_t i = 0; i < text.size();) {
    if (i >= shift) {
      at = i;
      break;
    }
    const auto b = static_cast<std::uint8_t>(text[i]);
    i += ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) ? 2 : 1;
  }
  text = text.substr(at) + text.substr(0, at);
  std::string record;
  for (std::size_t i = 0; record.size() < size;) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    const bool pair = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
    if (pair && record.size() + 2 > size) {
      record += 'z';
      break;
    }
    record.append(text, i, pair ? 2 : 1);
    i += pair ? 2 : 1;
  }
  return record;
}

// The host's text for a record: one host byte in front.
struct Row {
  Method method;
  const Pattern* pattern;
  std::uint32_t size;
  std::vector<std::string> texts;  // each "\xA5" + record
};

struct Fixture {
  host::ReusableSource source;
  HostString* pattern;
  HostString* newText;
};

std::string Bracketed(const HostString* r) {
  if (r == nullptr) return "null";
  std::string text = "[";
  text.append(host::TextOf(r));
  text += ']';
  return text;
}

// One call on the record; the answer as text with its status.
std::string Answer(const Side& side, const Row& row, Fixture& f, const std::string& text) {
  host::AimSource(&f.source, text.data() + 1, static_cast<std::uint32_t>(text.size() - 1));
  std::string answer;
  HostString* s = f.source.string;
  switch (row.method) {
    case Method::Count:
      answer = std::to_string(side.countFields(s, f.pattern));
      break;
    case Method::Nth: {
      HostString* r = side.nthField(s, f.pattern, 2);
      answer = Bracketed(r);
      break;
    }
    case Method::ReplaceAll:
    case Method::Replace: {
      HostString* r =
          (row.method == Method::Replace ? side.replace : side.replaceAll)(s, f.pattern, f.newText);
      answer = Bracketed(r);
      break;
    }
  }
  return answer + " status " + std::to_string(side.strError());
}

// Nanoseconds per call over rounds calls of every record.
double TimeSide(const Side& side, const Row& row, Fixture* f, int rounds) {
  volatile std::intptr_t sink = 0;
  host::ReusableSource* source = &f->source;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& text : row.texts) {
      host::AimSource(source, text.data() + 1, static_cast<std::uint32_t>(text.size() - 1));
      switch (row.method) {
        case Method::Count:
          sink = side.countFields(source->string, f->pattern);
          break;
        case Method::Nth:
          sink = reinterpret_cast<std::intptr_t>(side.nthField(source->string, f->pattern, 2));
          break;
        case Method::ReplaceAll:
          sink = reinterpret_cast<std::intptr_t>(
              side.replaceAll(source->string, f->pattern, f->newText));
          break;
        case Method::Replace:
          sink =
              reinterpret_cast<std::intptr_t>(side.replace(source->string, f->pattern, f->newText));
          break;
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (void)sink;
  return seconds * 1e9 / (static_cast<double>(rounds) * static_cast<double>(row.texts.size()));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  std::string plugin = QORSJIS_PLUGIN_PATH;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      plugin = argv[++i];
    } else {
      std::fprintf(
          stderr, "usage: qor_call_bench [--smoke] [--row METHOD/PATTERN/BYTES] [--plugin PATH]\n");
      return 2;
    }
  }
  const bench::StringMethods& loaded = bench::LoadStringMethods(plugin.c_str());
  const Side library{loaded.countFields, loaded.nthField, loaded.replaceAll, loaded.replace,
                     loaded.strError};
  lean::BindHost(host::TheResolver());
  const Side twin{&lean::CountFields, &lean::NthField, &lean::ReplaceAll, &lean::Replace,
                  &lean::StrError};

  Fixture f{host::MakeReusableSource(), nullptr, host::NewString("<->")};
  host::ReuseResultsFor(&f.source);
  std::printf("# %s; ns per call, median of alternating rounds\n", bench::TargetName());
  int wrong = 0;
  for (const Method method : {Method::Count, Method::Nth, Method::ReplaceAll, Method::Replace}) {
    for (const Pattern& pattern : kPatterns) {
      f.pattern = host::NewString(pattern.bytes);
      for (const std::uint32_t size : kSizes) {
        const std::string name =
            std::string(MethodName(method)) + "/" + pattern.name + "/" + std::to_string(size);
        if (!only.empty() && name != only) continue;
        Row row{method, &pattern, size, {}};
        for (int i = 0; i < kRecords; ++i) {
          std::string text(1, '\xA5');
          text += MakeRecord(pattern.bytes, size, static_cast<std::uint32_t>(i) * 31 + size);
          row.texts.push_back(text);
        }
        bool same = true;
        for (const std::string& text : row.texts) {
          const std::string expected = Answer(library, row, f, text);
          const std::string got = Answer(twin, row, f, text);
          if (expected != got) {
            std::printf("wrong\t%s\t%s\t%u\tlibrary %s, lean %s\n", MethodName(method),
                        pattern.name, size, expected.c_str(), got.c_str());
            same = false;
          }
        }
        if (!same) {
          ++wrong;
          continue;
        }
        // About a millisecond a round on each side.
        const int rounds = smoke ? 1 : std::max(1, static_cast<int>(20000 / (size + 40)));
        const int repeats = smoke ? 1 : 9;
        std::vector<double> mine;
        std::vector<double> lean;
        TimeSide(library, row, &f, rounds);
        TimeSide(twin, row, &f, rounds);
        for (int r = 0; r < repeats; ++r) {
          if (r % 2 == 0) {
            mine.push_back(TimeSide(library, row, &f, rounds));
            lean.push_back(TimeSide(twin, row, &f, rounds));
          } else {
            lean.push_back(TimeSide(twin, row, &f, rounds));
            mine.push_back(TimeSide(library, row, &f, rounds));
          }
        }
        const double a = Median(mine);
        const double b = Median(lean);
        std::printf("call\t%s\t%s\t%u\t%.1f\t%.1f\t%.2f\n", MethodName(method), pattern.name, size,
                    a, b, a / b);
        std::fflush(stdout);
      }
      host::FreeString(f.pattern);
    }
  }
  host::FreeString(f.newText);
  host::ReleaseSource(&f.source);
  host::ResetHost();
  return wrong == 0 ? 0 : 1;
}
