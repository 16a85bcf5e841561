// qor grep's byte search and the whole command against plain twins: the
// memchr search against a search that tries every offset, and qor grep's
// buffer-wide scan (the library asked only about lines with a hit) against
// the line-by-line answer of the library itself, on seeded random Shift_JIS
// text full of trail-byte decoys and letters of both cases, exact and
// folded.
#include "tools/qor/grep_search.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cwctype>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "reference/hex.h"
#include "reference/random_text.h"
#include "tests/tools/run_program.h"
#include "tools/qor/grep_word.h"

namespace {

using model::Hex;
using model::Rng;

TEST(GrepHitSearch, FindsWhatTryingEveryOffsetFinds) {
  const std::uint64_t seed = 2112261;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  Rng random(seed);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = model::RandomSjisText(random, random.Below(200));
    const std::string pattern = text.empty() || random.Below(4) == 0
                                    ? model::RandomSjisText(random, 1 + random.Below(3))
                                    : model::CutPattern(random, text);
    // The byte looked for first, as the text's counts choose it or by the
    // guess without them, changes no answer.
    std::uint64_t counts[256] = {};
    qor::CountBytes(text, counts);
    for (const int how : {0, 1, 2, 3}) {
      const bool folds = how % 2 == 1;
      const qor::HitSearch search = qor::MakeHitSearch(pattern, folds, how >= 2 ? counts : nullptr);
      for (std::size_t from = 0; from <= text.size(); ++from) {
        const std::size_t n = text.size() - from;
        const std::size_t plain = qor::FindHitPlain(search, text.data() + from, n);
        ASSERT_EQ(qor::FindHit(search, text.data() + from, n), plain)
            << "text " << Hex(text) << " pattern " << Hex(pattern) << " from " << from
            << (folds ? " folded" : " exact");
        ASSERT_EQ(qor::FindHitByByte(search, text.data() + from, n), plain)
            << "by byte: text " << Hex(text) << " pattern " << Hex(pattern) << " from " << from;
        ASSERT_EQ(qor::FindHitByPair(search, text.data() + from, n), plain)
            << "by pair: text " << Hex(text) << " pattern " << Hex(pattern) << " from " << from;
      }
    }
  }
}

TEST(GrepHitSearch, KnownCases) {
  struct Case {
    const char* name;
    std::string text;
    std::string pattern;
    bool folds;
    std::size_t at;
  };
  const Case kCases[] = {
      {"absent", "abc", "x", false, 3},
      {"text shorter than pattern", "ab", "abc", false, 2},
      {"overlapping: leftmost", "aaa", "aa", false, 0},
      {"other case, exact", "xABC", "abc", false, 4},
      {"other case, folded", "xABC", "abc", true, 1},
      {"trail-byte decoy is a hit", "\x95\x5C", "\x5C", false, 1},
      {"0x80 and up never fold", "\xE0", "\xC0", true, 1},
      {"at the very end", "xxab", "ab", false, 2},
  };
  for (const Case& c : kCases) {
    const qor::HitSearch search = qor::MakeHitSearch(c.pattern, c.folds);
    EXPECT_EQ(qor::FindHit(search, c.text.data(), c.text.size()), c.at) << c.name;
  }
}

// -w's word characters are what iswalnum (or _) says in a Shift_JIS
// locale, for each character that locale decodes, where one is installed.
TEST(GrepWords, AsIswalnumInAShiftJisLocale) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  const char* found = nullptr;
  for (const char* name : {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.SHIFT_JIS", "ja_JP.Shift_JIS"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) {
      found = name;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no Shift_JIS locale installed";
  int compared = 0;
  for (int first = 0x20; first <= 0xFC; ++first) {
    for (int second = 0x40; second <= 0xFC; ++second) {
      const char bytes[2] = {static_cast<char>(first), static_cast<char>(second)};
      const bool pair = qor::NextChar(bytes, 2, 0) == 2;
      const std::size_t length = pair ? 2 : 1;
      if (!pair && second != 0x40) continue;  // a single byte once
      wchar_t wide = 0;
      std::mbstate_t state{};
      if (std::mbrtowc(&wide, bytes, length, &state) != length) continue;
      const bool word = std::iswalnum(static_cast<wint_t>(wide)) != 0 || wide == L'_';
      EXPECT_EQ(qor::WordCharAt(bytes, length, 0), word) << Hex(std::string(bytes, length));
      ++compared;
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_GT(compared, 7000) << found;
}

// Lines of random Shift_JIS text: no LF, CR or NUL inside a line (a CR
// before the LF would be part of the line end), some empty, the last one
// sometimes without its LF.
std::vector<std::string> RandomLines(Rng& random, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < count; ++k) {
    std::string line = model::RandomSjisText(random, random.Below(8) == 0 ? 0 : random.Below(60));
    for (char& c : line) {
      if (c == '\n' || c == '\r' || c == '\0') c = 'x';
    }
    lines.push_back(line);
  }
  return lines;
}

class GrepAgainstLineByLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(host::LoadPluginFile(QORSJIS_PLUGIN_PATH, /*freshCopy=*/false, &error)) << error;
  }
};

// The line-by-line answer: each line given to qor_CountFields on its own,
// selected when it holds a match (more than one field).
std::string ModelOutput(host::LeanMethods* lean, const std::vector<std::string>& lines,
                        const std::string& pattern, bool folds, bool invertNumbered) {
  lean->checkType(folds ? 0 : 2);
  HostString* p = host::NewString(pattern);
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    HostString* s = host::NewString(lines[k]);
    const bool matches = lean->countFields(s, p) > 1;
    host::FreeString(s);
    if (matches == invertNumbered) continue;
    if (invertNumbered) out += std::to_string(k + 1) + ":";
    out += lines[k] + "\n";
  }
  host::FreeString(p);
  lean->checkType(0);
  return out;
}

// Where two outputs part, with the bytes around it: the whole of them is
// too long to show.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "outputs part at byte " + std::to_string(at) + ": got " + Hex(got.substr(from, 80)) +
         ", expected " + Hex(expected.substr(from, 80));
}

TEST_F(GrepAgainstLineByLine, SelectsTheSameLinesExactAndFolded) {
  host::LeanMethods lean;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&lean, &error)) << error;
  const std::uint64_t seed = 2112262;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  Rng random(seed);
  const std::string patternFile = qortest::TempPath("grep_search_test_pattern");
  for (int round = 0; round < 40; ++round) {
    // Enough lines for several reads of standard input (64 KiB each), so
    // that lines and hits meet the ends of read blocks.
    const std::vector<std::string> lines = RandomLines(random, 500 + random.Below(4000));
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    // An empty last line without its end would be no line at all.
    if (random.Below(3) == 0 && !lines.back().empty()) input.pop_back();
    // Bytes that are often second bytes, so that most lines hold a hit and
    // many hits are decoys; or a piece of a line.
    static const char* const kTroublesome[] = {"\x5C", "\x40", "a", "\x81", "\x83\x5C", "b\x82"};
    std::string pattern = random.Below(3) == 0 ? kTroublesome[random.Below(6)] : "";
    while (pattern.empty()) {
      pattern = model::CutPattern(random, lines[random.Below(lines.size())] + "ab");
      pattern = pattern.substr(0, pattern.find('\n'));
    }
    // A file gives the pattern's bytes as they are.
    std::FILE* f = std::fopen(patternFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pattern.data(), 1, pattern.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
    for (const bool folds : {false, true}) {
      for (const bool invertNumbered : {false, true}) {
        std::vector<std::string> args = {"grep", "-f", patternFile};
        if (folds) args.push_back("-i");
        if (invertNumbered) args.insert(args.end(), {"-v", "-n"});
        const qortest::ProgramResult result = qortest::RunProgram(QOR_TOOL_PATH, args, input);
        const std::string expected = ModelOutput(&lean, lines, pattern, folds, invertNumbered);
        ASSERT_EQ(result.out.size(), expected.size())
            << FirstDifference(result.out, expected) << " round " << round << " pattern "
            << Hex(pattern) << (folds ? " -i" : "") << (invertNumbered ? " -v -n" : "");
        ASSERT_TRUE(result.out == expected) << FirstDifference(result.out, expected) << " round "
                                            << round << " pattern " << Hex(pattern);
        ASSERT_EQ(result.exitStatus, expected.empty() ? 1 : 0) << result.err;
      }
    }
  }
  std::remove(patternFile.c_str());
}

}  // namespace
