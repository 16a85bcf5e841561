// Sources of 256 MiB with millions of matches, for each method, in the
// native 64-bit release build only: each source repeats a small unit whose
// matches and decoys are known, so the right answer follows from the unit.
// The lengthening replacements grow their output across hundreds of
// thousands of batches, one resize each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

constexpr std::size_t kQuarterGib = std::size_t{256} << 20;

// The unit count times over, built by doubling.
std::string Repeat(const std::string& unit, std::size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  text = unit;
  while (text.size() * 2 <= unit.size() * count) text += text;
  text.append(text.data(), unit.size() * count - text.size());
  return text;
}

// A host string of the unit repeated; the test's own copy is gone once the
// host has its.
HostString* RepeatedString(const std::string& unit, std::size_t count) {
  return host::NewString(Repeat(unit, count));
}

// Whether s holds exactly head, then unit count times, then tail, read in
// place (a copy of half a gigabyte would only cost time).
bool Holds(const HostString* s, const std::string& head, const std::string& unit, std::size_t count,
           const std::string& tail) {
  if (s == nullptr || s->length != head.size() + unit.size() * count + tail.size()) return false;
  const char* at = s->buffer + 1;
  if (std::memcmp(at, head.data(), head.size()) != 0) return false;
  at += head.size();
  // Compared a block of whole units at a time.
  const std::size_t perBlock = 65536 / unit.size() + 1;
  const std::string block = Repeat(unit, perBlock);
  for (std::size_t left = count; left > 0;) {
    const std::size_t units = left < perBlock ? left : perBlock;
    if (std::memcmp(at, block.data(), units * unit.size()) != 0) return false;
    at += units * unit.size();
    left -= units;
  }
  return std::memcmp(at, tail.data(), tail.size()) == 0;
}

std::size_t Resizes(const host::CallRecord& call) {
  std::size_t resizes = 0;
  for (const host::AllocationEvent& event : call.allocations) {
    if (event.kind == host::AllocationKind::Realloc) ++resizes;
  }
  return resizes;
}

// x {95 5C} {5C} y: one accepted 5C and one on a second byte per unit.
const std::string kDecoyUnit = "x\x95\x5C\x5Cy";
const std::size_t kDecoyUnits = kQuarterGib / kDecoyUnit.size();

// a{82 61}. A{82 41}. : one match of A{82 61} (mode 5) per unit and one
// candidate that the folded search finds and the verification rejects.
const std::string kMode5Unit =
    "a\x82\x61."
    "A\x82\x41.";
const std::string kMode5Old = "A\x82\x61";
const std::size_t kMode5Units = kQuarterGib / kMode5Unit.size();

using BigInputTest = HostTest;

TEST_F(BigInputTest, FieldsOfAQuarterGibWithDecoys) {
  HostString* source = RepeatedString(kDecoyUnit, kDecoyUnits);
  HostString* separator = S("\x5C");
  const auto fields = static_cast<std::int32_t>(kDecoyUnits + 1);
  EXPECT_EQ(host::CountFields(source, separator), fields);
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, 1)), "x\x95\x5C");
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, fields / 2)), "yx\x95\x5C");
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, fields)), "y");
  EXPECT_EQ(host::NthField(source, separator, fields + 1)->length, 0u);
  EXPECT_EQ(host::StrError(), 0);
}

TEST_F(BigInputTest, FieldsOfAQuarterGibInMode5) {
  HostString* source = RepeatedString(kMode5Unit, kMode5Units);
  HostString* separator = S(kMode5Old);
  const auto fields = static_cast<std::int32_t>(kMode5Units + 1);
  EXPECT_EQ(host::CountFields(source, separator), fields);
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, fields)), ".A\x82\x41.");
  EXPECT_EQ(host::StrError(), 0);
}

TEST_F(BigInputTest, EveryByteReplacedAcrossAQuarterMillionBatches) {
  // 2^28 matches, each one byte longer: 2^18 full batches of 1024, each
  // followed by a resize.
  HostString* source = RepeatedString("-", kQuarterGib);
  HostString* result = host::ReplaceAll(source, S("-"), S("=-"));
  const host::CallRecord call = host::LastCall();
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_TRUE(Holds(result, "", "=-", kQuarterGib, ""));
  EXPECT_EQ(Resizes(call), kQuarterGib / 1024);
}

TEST_F(BigInputTest, OneBatchPerReplacementWithDecoys) {
  // One accepted 5C per KiB, a decoy beside it; the new text grows each
  // replacement by more than a batch, so each is a batch of its own.
  std::string unit = std::string(1019, 'k') + kDecoyUnit;
  const std::size_t units = kQuarterGib / unit.size();
  HostString* source = RepeatedString(unit, units);
  const std::string grown = std::string(1026, 'G');
  HostString* result = host::ReplaceAll(source, S("\x5C"), S(grown));
  const host::CallRecord call = host::LastCall();
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_TRUE(Holds(result, "", std::string(1019, 'k') + "x\x95\x5C" + grown + "y", units, ""));
  EXPECT_EQ(Resizes(call), units);
}

TEST_F(BigInputTest, ShrinkingInMode5NeverResizes) {
  HostString* source = RepeatedString(kMode5Unit, kMode5Units);
  HostString* result = host::ReplaceAll(source, S(kMode5Old), S(""));
  const host::CallRecord call = host::LastCall();
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_TRUE(Holds(result, "", ".A\x82\x41.", kMode5Units, ""));
  EXPECT_EQ(Resizes(call), 0u);
}

TEST_F(BigInputTest, FirstOnlyFindsTheOneMatchAtTheEnd) {
  // A quarter gibibyte of decoys for the mode 3 old text ‹needle›.
  const std::string decoys = "needl\x82n";
  std::string text = Repeat(decoys, kQuarterGib / decoys.size());
  text += "NEEDLE!";
  HostString* source = host::NewString(text);
  const std::size_t units = kQuarterGib / decoys.size();
  text.clear();
  text.shrink_to_fit();
  HostString* result = host::Replace(source, S("needle"), S("pin"));
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_TRUE(Holds(result, "", decoys, units, "pin!"));
}

}  // namespace
