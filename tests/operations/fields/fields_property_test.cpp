// Seeded random Shift_JIS-like sources and separators (cut from the source,
// or made up) checked against the reference model in every kind of
// CheckType: the count, every field, the fields tiling the source with the
// separators between them, and the empty string beyond the last field. The
// model itself is pinned first by fixed rows of the matching rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference/random_text.h"
#include "reference/reference_model.h"
#include "tests/operations/fields/fields_test_support.h"
#include "tests/support/classification_cases.h"

namespace {

using fields::Hex;
using Offsets = std::vector<std::uint32_t>;

TEST(ReferenceModel, ModeOfEachPattern) {
  for (const ClassificationCase& row : kClassificationCases) {
    EXPECT_EQ(model::Mode(row.pattern, 0), row.checkOff) << row.name;
    EXPECT_EQ(model::Mode(row.pattern, 1), row.checkOn) << row.name;
    EXPECT_EQ(model::Mode(row.pattern, -1), row.checkOn) << row.name;
  }
}

struct ModelMatchCase {
  const char* name;
  std::string source;
  std::string pattern;
  std::int16_t mode;
  Offsets matches;
};

const ModelMatchCase kModelMatchCases[] = {
    {"5C after its double-byte character", "\x95\x5C\x5C", "\x5C", 1, {2}},
    {"40 after 81 40", "\x81\x40\x40", "\x40", 1, {2}},
    {"40 only as a second byte", "\x81\x40", "\x40", 1, {}},
    {"mode 0 accepts a hit anywhere", "\x81\x40\x40", "\x40\x40", 0, {1}},
    {"mode 1 rejects it", "\x81\x40\x40", "\x40\x40", 1, {}},
    {"lead-byte pattern: the walk resumes after the match", "\x81\x81\x40", "\x81", 1, {0, 1}},
    {"no overlap", "aaa", "aa", 3, {0}},
    {"mode 5: verification fails, then passes", "\x41\x82\x41\x61\x82\x61", "\x61\x82\x61", 5, {3}},
    {"mode 5: the single-byte letter folds", "\x41\x82\x61", "\x61\x82\x61", 5, {0}},
    {"mode 2 folds a second byte", "\x31\x41\x82\x41", "\x31\x61\x82\x61", 2, {0}},
    {"commas", "a,b,,c", ",", 0, {1, 3, 4}},
    {"folded letters", "xAbyaB", "ab", 3, {1, 4}},
    {"exact letters", "xAbyaB", "ab", 1, {}},
};

TEST(ReferenceModel, AcceptedMatchesOfFixedCases) {
  for (const ModelMatchCase& row : kModelMatchCases) {
    EXPECT_EQ(model::AcceptedMatches(row.source, row.pattern, row.mode), row.matches) << row.name;
  }
}

TEST(ReferenceModel, RandomTextHasTheLengthAskedAndRepeatsWithTheSeed) {
  model::Rng first(42);
  model::Rng second(42);
  for (std::size_t length : {0u, 1u, 2u, 17u, 300u}) {
    const std::string text = model::RandomSjisText(first, length);
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text, model::RandomSjisText(second, length));
  }
}

constexpr std::uint32_t kSeeds[] = {1, 2024, 31337, 4000000007u};
constexpr int kSourcesPerSeed = 120;
constexpr std::int16_t kCheckTypes[] = {0, 1, 2};

// One to four bytes of the source, from any offset: often a second byte on.
std::string CutFrom(model::Rng& random, const std::string& source) {
  const auto size = static_cast<std::uint32_t>(source.size());
  const std::uint32_t offset = random.Below(size);
  const std::uint32_t length = 1 + random.Below(std::min<std::uint32_t>(4, size - offset));
  return source.substr(offset, length);
}

// A cut with the case of one of its letter bytes turned, preferably one that
// follows a lead byte: the folded search still finds it where it was cut, and
// only the mode 5 verification tells the double-byte characters apart.
std::string CutWithOneCaseTurned(model::Rng& random, const std::string& source) {
  std::string cut = CutFrom(random, source);
  std::vector<std::size_t> letters;
  std::vector<std::size_t> trailLetters;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    const auto b = static_cast<unsigned char>(cut[i]);
    if (!((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) continue;
    letters.push_back(i);
    const auto before = i == 0 ? 0u : static_cast<unsigned char>(cut[i - 1]);
    if ((before >= 0x81 && before <= 0x9F) || (before >= 0xE0 && before <= 0xFC)) {
      trailLetters.push_back(i);
    }
  }
  const std::vector<std::size_t>& choices = trailLetters.empty() ? letters : trailLetters;
  if (!choices.empty())
    cut[choices[random.Below(static_cast<std::uint32_t>(choices.size()))]] ^= 0x20;
  return cut;
}

class FieldsPropertyTest : public HostTest {
 protected:
  // The methods' view of source and separator with checkType in force at
  // every call, against the model.
  void ExpectFieldsAsModelled(const std::string& sourceBytes, const std::string& separatorBytes,
                              std::int16_t checkType) {
    const std::int16_t mode = model::Mode(separatorBytes, checkType);
    const Offsets matches = model::AcceptedMatches(sourceBytes, separatorBytes, mode);
    SCOPED_TRACE("mode " + std::to_string(mode));
    const std::size_t m = separatorBytes.size();
    HostString* source = host::NewString(sourceBytes, host::Placement::GuardPage);
    HostString* separator = host::NewString(separatorBytes, host::Placement::GuardPage);
    // A CheckType of 1 is used up by each call, 2 lasts.
    const auto arm = [checkType] {
      if (checkType != 0) host::StrCheckType(checkType);
    };

    arm();
    const std::int32_t count = host::CountFields(source, separator);
    EXPECT_EQ(host::StrError(), 0);
    ASSERT_EQ(count, static_cast<std::int32_t>(matches.size() + 1));

    std::string joined;
    std::size_t fieldStart = 0;
    for (std::int32_t k = 1; k <= count; ++k) {
      const std::size_t fieldEnd =
          k < count ? matches[static_cast<std::size_t>(k - 1)] : sourceBytes.size();
      arm();
      HostString* field = host::NthField(source, separator, k);
      const std::string bytes = host::Bytes(field);
      EXPECT_EQ(Hex(bytes), Hex(sourceBytes.substr(fieldStart, fieldEnd - fieldStart)))
          << "field " << k;
      EXPECT_EQ(host::StrError(), 0) << "field " << k;
      // The separator that closes the field, as it stands in the source.
      joined += bytes;
      if (k < count && joined.size() <= sourceBytes.size()) {
        joined += sourceBytes.substr(joined.size(), m);
      }
      fieldStart = fieldEnd + m;
      if (field != nullptr) host::FreeString(field);
    }
    EXPECT_EQ(Hex(joined), Hex(sourceBytes)) << "fields and separators joined";

    arm();
    HostString* beyond = host::NthField(source, separator, count + 1);
    EXPECT_EQ(host::Bytes(beyond), "") << "field " << count + 1;
    EXPECT_EQ(host::StrError(), 0);
    if (beyond != nullptr) host::FreeString(beyond);
    host::StrCheckType(0);
    host::FreeString(source);
    host::FreeString(separator);
  }
};

TEST_F(FieldsPropertyTest, RandomSourcesAgreeWithTheModelInEveryCheckType) {
  for (std::uint32_t seed : kSeeds) {
    model::Rng random(seed);
    for (int round = 0; round < kSourcesPerSeed; ++round) {
      const std::string source = model::RandomSjisText(random, 1 + random.Below(32));
      const std::string separators[] = {CutFrom(random, source),
                                        CutWithOneCaseTurned(random, source),
                                        model::RandomSjisText(random, 1 + random.Below(3))};
      for (const std::string& separator : separators) {
        for (std::int16_t checkType : kCheckTypes) {
          SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                       ", source " + Hex(source) + ", separator " + Hex(separator) +
                       ", CheckType " + std::to_string(checkType));
          ExpectFieldsAsModelled(source, separator, checkType);
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
