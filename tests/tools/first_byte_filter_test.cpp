// The first-byte filter against the library itself: a line the filter lets
// pass unread must be one that the library's replacement gives back
// unchanged, exact and with letters folding, on seeded random Shift_JIS text
// from the reference generator, full of trail-byte decoys and letters of
// both cases; and the filter must not pass lines that it has to leave to
// the library.
#include "tools/qor/first_byte_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/lean_call.h"
#include "host/method_call.h"
#include "host/substitute_host.h"
#include "reference/random_text.h"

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

TEST_F(FirstByteFilterTest, EveryLineItPassesTheLibraryLeavesUnchanged) {
  host::LeanMethods lean;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&lean, &error)) << error;
  const std::uint64_t seed = 20261223;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  model::Rng random(seed);
  HostString* replacement = host::NewString("<>");
  int passed = 0;
  int leftToLibrary = 0;
  for (const bool fold : {false, true}) {
    // Exact for every call, or the library's own choice, which folds letters.
    lean.checkType(fold ? 0 : 2);
    for (int round = 0; round < 4000; ++round) {
      const std::string text = model::RandomSjisText(random, random.Below(13));
      // Cut from other text, so that it is often absent from this one;
      // never empty (an empty OLD is refused before any line is read).
      const std::string patternText =
          model::CutPattern(random, model::RandomSjisText(random, 1 + random.Below(6)));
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
  EXPECT_GT(passed, 100) << passed;
  EXPECT_GT(leftToLibrary, 100) << leftToLibrary;
}

}  // namespace
