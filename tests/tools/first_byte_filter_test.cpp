// The first-byte filter against the library itself: a line the filter lets
// pass unread must be one that the library's replacement gives back
// unchanged, exact and with letters folding, on seeded random Shift_JIS text
// full of trail-byte decoys and letters of both cases; and the filter must
// not pass lines that it has to leave to the library.
#include "tools/qor/first_byte_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "host/lean_call.h"
#include "host/method_call.h"
#include "host/substitute_host.h"

namespace {

class FirstByteFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(host::LoadPluginFile(QORSJIS_PLUGIN_PATH, /*freshCopy=*/false, &error)) << error;
  }
};

struct FilterCase {
  const char* name;
  std::string text;
  std::string pattern;
  bool fold;
  bool mayHold;
};

TEST_F(FirstByteFilterTest, PassesOnlyLinesWithoutAPossibleFirstByte) {
  const FilterCase kCases[] = {
      {"first byte present", "a,b", ",", false, true},
      {"first byte absent", "ab", ",", false, false},
      {"empty line", "", ",", false, false},
      {"empty pattern filters nothing", "ab", "", false, true},
      {"other case, exact", "ABC", "abc", false, false},
      {"other case, folding", "ABC", "abc", true, true},
      {"upper pattern, folding", "xabc", "ABC", true, true},
      {"non-letter does not fold", "{", "[", true, false},
      {"trail-byte decoy is left to the library", "\x95\x5C", "\\", false, true},
      {"double-byte pattern", "\x83\x5C", "\x83\x5C", true, true},
      {"0x80 and up never fold", "\xE0", "\xC0", true, false},
  };
  for (const FilterCase& c : kCases) {
    const qor::FirstByteFilter filter = qor::MakeFirstByteFilter(c.pattern, c.fold);
    EXPECT_EQ(qor::MayHoldMatch(filter, c.text), c.mayHold) << c.name;
  }
}

// Random text from bytes that make trouble: lead and trail bytes, both
// cases of a few letters, separators.
std::string RandomText(std::mt19937* random, std::size_t maxLength) {
  static const char kBytes[] = "aAbBzZ,\\|\x81\x83\x95\x9F\xE0\xFC\x40\x5C\x7C\x7E\x80";
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 2);
  std::string text(length(*random), '\0');
  for (char& c : text) c = kBytes[pick(*random)];
  return text;
}

TEST_F(FirstByteFilterTest, EveryLineItPassesTheLibraryLeavesUnchanged) {
  host::LeanMethods lean;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&lean, &error)) << error;
  const std::uint32_t seed = 20261223;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  HostString* replacement = host::NewString("<>");
  int passed = 0;
  int leftToLibrary = 0;
  for (const bool fold : {false, true}) {
    // Exact for every call, or the library's own choice, which folds letters.
    lean.checkType(fold ? 0 : 2);
    for (int round = 0; round < 4000; ++round) {
      const std::string text = RandomText(&random, 12);
      // One to four bytes, never empty (an empty OLD is refused before any
      // line is read).
      const std::string patternText = RandomText(&random, 2) + RandomText(&random, 1) + "a";
      const qor::FirstByteFilter filter = qor::MakeFirstByteFilter(patternText, fold);
      if (qor::MayHoldMatch(filter, text)) {
        ++leftToLibrary;
        continue;
      }
      ++passed;
      HostString* source = host::NewString(text);
      HostString* pattern = host::NewString(patternText);
      for (const ReplaceMethod method : {lean.replaceAll, lean.replace}) {
        HostString* result = method(source, pattern, replacement);
        EXPECT_EQ(host::TextOf(result), text) << "pattern '" << patternText << "', fold " << fold;
        host::ReleaseResult(result);
      }
      host::FreeString(source);
      host::FreeString(pattern);
    }
  }
  lean.checkType(0);
  host::FreeString(replacement);
  // Both sides of the filter were tried.
  EXPECT_GT(passed, 100);
  EXPECT_GT(leftToLibrary, 100);
}

}  // namespace
