// Every method in every mode on texts whose last byte is the last readable
// one, the next page unreadable: a read past the end of the source, the
// pattern or the new text stops the test at once. The results are checked
// against the reference model, so a method that avoids the fault by doing
// less shows too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference/random_text.h"
#include "reference/reference_model.h"
#include "tests/robustness/robustness_support.h"

namespace {

using robust::Method;

HostString* Guarded(const std::string& bytes) {
  return host::NewString(bytes, host::Placement::GuardPage);
}

// The four methods on guarded copies of the texts, each against the model:
// the count, every field and one beyond, and both replacements.
void CheckEveryMethod(const std::string& source, const std::string& pattern,
                      const std::string& newText, std::int16_t checkType) {
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(pattern.empty());
  const std::int16_t mode = model::Mode(pattern, checkType);
  const std::vector<std::uint32_t> matches = model::AcceptedMatches(source, pattern, mode);
  SCOPED_TRACE("mode " + std::to_string(mode));

  host::StrCheckType(checkType);
  const auto count = static_cast<std::int32_t>(matches.size() + 1);
  EXPECT_EQ(host::CountFields(Guarded(source), Guarded(pattern)), count);
  for (std::int32_t k = 1; k <= count + 1; ++k) {
    std::string field;
    if (k <= count) {
      const std::size_t index = static_cast<std::size_t>(k) - 1;
      const std::size_t start = index == 0 ? 0 : matches[index - 1] + pattern.size();
      const std::size_t end = index < matches.size() ? matches[index] : source.size();
      field = source.substr(start, end - start);
    }
    host::StrCheckType(checkType);
    EXPECT_EQ(host::Bytes(host::NthField(Guarded(source), Guarded(pattern), k)), field)
        << "field " << k;
  }

  host::StrCheckType(checkType);
  EXPECT_EQ(host::Bytes(host::ReplaceAll(Guarded(source), Guarded(pattern), Guarded(newText))),
            model::Spliced(source, pattern.size(), matches, newText));
  EXPECT_EQ(host::StrError(), 0);
  std::vector<std::uint32_t> first(matches.begin(), matches.begin() + (matches.empty() ? 0 : 1));
  host::StrCheckType(checkType);
  EXPECT_EQ(host::Bytes(host::Replace(Guarded(source), Guarded(pattern), Guarded(newText))),
            model::Spliced(source, pattern.size(), first, newText));
  EXPECT_EQ(host::StrError(), 0);
  host::StrCheckType(0);
}

struct GuardCase {
  const char* name;
  std::int16_t mode;
  std::string source;
  std::string pattern;
  std::string newText;
};

const GuardCase kCases[] = {
    // mode 0
    {"mode 0: pattern as the last bytes", 0, "a,b,", ",", "<>"},
    {"mode 0: a partial pattern at the end", 0, "a, b,", ", ", ""},
    {"mode 0: pattern longer than the source", 0, "ab", ",,,", "x"},
    // mode 1
    {"mode 1: 5C as the last, second byte", 1, "a\x5C\x95\x5C", "\x5C", "/"},
    {"mode 1: lone lead byte last", 1, "a\x5C\x81", "\x5C", "//"},
    {"mode 1: lead-byte pattern as the last byte", 1, "ab\x81", "\x81", "L"},
    {"mode 1: pattern ending in a lead byte, at the end", 1, "\x88\x81\x40\x81", "\x40\x81", "="},
    {"mode 1: double-byte pattern last", 1, "x\x81\x40", "\x81\x40", ""},
    {"mode 1: 40 40 on a second byte, at the end", 1, "\x81\x40\x40", "\x40\x40", "@"},
    // mode 2
    {"mode 2: pattern last", 2, "x1A", "1a", "+"},
    {"mode 2: a folded second byte at the end", 2, "1a\x82\x41", "1a\x82", "2"},
    // mode 3
    {"mode 3: lone lead byte last", 3, "xaB\x81", "ab", "AB!"},
    {"mode 3: pattern longer than the source", 3, "ab", "abc", "z"},
    {"mode 3: a partial pattern at the end", 3, "abcAB", "abc", "-"},
    // mode 4
    {"mode 4: pattern last", 4, "xA-", "a-", "="},
    {"mode 4: pattern ending in a lone lead byte", 4, "xA\x81", "a\x81", "#"},
    // mode 5
    {"mode 5: verified hit last", 5, "pa\x82\x61", "A\x82\x61", "#"},
    {"mode 5: rejected hit last", 5, "pA\x82\x41", "A\x82\x61", "#"},
    {"mode 5: lone lead byte last", 5,
     "A\x82\x61"
     "b\x82",
     "A\x82\x61", "##"},
    {"mode 5: candidate cut by the end", 5, "xA\x82", "A\x82\x61", "#"},
    {"mode 5: a letter after the double-byte character, last", 5,
     "A\x82\x61"
     "bA\x82\x61"
     "B",
     "a\x82\x61"
     "b",
     "%"},
};

using GuardPageTest = HostTest;

TEST_F(GuardPageTest, EveryMethodInEveryMode) {
  for (const GuardCase& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(model::Mode(row.pattern, 0), row.mode);
    CheckEveryMethod(row.source, row.pattern, row.newText, 0);
  }
}

TEST_F(GuardPageTest, FirstByteTestModes) {
  // With CheckType set, the same texts get mode 0 or 1.
  for (const GuardCase& row : kCases) {
    SCOPED_TRACE(row.name);
    CheckEveryMethod(row.source, row.pattern, row.newText, 2);
  }
}

TEST_F(GuardPageTest, EmptyTextsAreNeverRead) {
  // A guarded empty text's address is the first unreadable byte.
  const std::string kEmpty;
  EXPECT_EQ(host::CountFields(Guarded(kEmpty), Guarded(kEmpty)), 0);
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::CountFields(Guarded("a,b"), Guarded(kEmpty)), 1);
  EXPECT_EQ(host::StrError(), 2);
  EXPECT_EQ(host::Bytes(host::NthField(Guarded(kEmpty), Guarded(","), 1)), "");
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::Bytes(host::NthField(Guarded("a,b"), Guarded(kEmpty), 1)), "");
  EXPECT_EQ(host::StrError(), 2);
  EXPECT_EQ(host::ReplaceAll(Guarded(kEmpty), Guarded(","), Guarded("x")), nullptr);
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::Bytes(host::Replace(Guarded("a,b"), Guarded(kEmpty), Guarded("x"))), "a,b");
  EXPECT_EQ(host::StrError(), 8);
  EXPECT_EQ(host::Bytes(host::ReplaceAll(Guarded("a,b,"), Guarded(","), Guarded(kEmpty))), "ab");
  EXPECT_EQ(host::StrError(), 0);
}

TEST_F(GuardPageTest, RandomTextsAgreeWithTheModel) {
  // Sources full of trail-byte decoys and lone lead bytes at the end, with
  // patterns cut from them (so that they occur) or drawn afresh.
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    model::Rng random(seed);
    const std::string source = model::RandomSjisText(random, 1 + random.Below(48));
    std::string pattern;
    if (random.Below(3) != 0) {
      const std::size_t at = random.Below(source.size());
      pattern = source.substr(at, 1 + random.Below(4));
    } else {
      pattern = model::RandomSjisText(random, 1 + random.Below(3));
    }
    const std::string newText = model::RandomSjisText(random, random.Below(6));
    const auto checkType = static_cast<std::int16_t>(random.Below(5) == 0 ? 2 : 0);
    CheckEveryMethod(source, pattern, newText, checkType);
    if (HasFailure()) break;
  }
}

}  // namespace
