// StepChar and UppercaseSjis: the edges of the lead and trail ranges, pairs
// that are not pairs, and a lead byte as the last byte of the run.
#include <gtest/gtest.h>

#include <string>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

struct StepCase {
  const char* name;
  std::string run;
  std::uint32_t position;
  std::uint32_t expected;
};

const StepCase kStepCases[] = {
    // lead-byte range edges, each followed by a trail byte
    {"80 is no lead byte", "\x80\x40", 0, 1},
    {"81 leads", "\x81\x40", 0, 2},
    {"9F leads", "\x9F\x40", 0, 2},
    {"A0 is no lead byte", "\xA0\x40", 0, 1},
    {"DF is no lead byte", "\xDF\x40", 0, 1},
    {"E0 leads", "\xE0\x40", 0, 2},
    {"FC leads", "\xFC\x40", 0, 2},
    {"FD is no lead byte", "\xFD\x40", 0, 1},
    // trail-byte range edges after a lead byte
    {"3F does not trail", "\x81\x3F", 0, 1},
    {"40 trails", "\x81\x40", 0, 2},
    {"7E trails", "\x81\x7E", 0, 2},
    {"7F does not trail", "\x81\x7F", 0, 1},
    {"80 trails", "\x81\x80", 0, 2},
    {"FC trails", "\x81\xFC", 0, 2},
    {"FD does not trail", "\x81\xFD", 0, 1},
    {"lead byte trails a lead byte", "\x81\x81\x40", 0, 2},
    // single bytes
    {"ascii letter", "a\x40", 0, 1},
    {"katakana A1", "\xA1", 0, 1},
    // end of run
    {"lone 81 is the whole run", "\x81", 0, 1},
    {"lone 81 in the last position", "a\x81", 1, 2},
    {"pair ending the run", "a\x81\x40", 1, 3},
};

TEST(ByteRules, StepChar) {
  for (const StepCase& row : kStepCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy run(row.run);
    EXPECT_EQ(StepChar(run.data(), run.size(), row.position), row.expected);
  }
}

struct UppercaseCase {
  const char* name;
  std::string input;
  std::string expected;
};

const UppercaseCase kUppercaseCases[] = {
    // single-byte characters
    {"letters", "abc", "ABC"},
    {"digits and punctuation stay", "\x61\x31\x5F\x7A", "\x41\x31\x5F\x5A"},
    {"neighbours of a..z stay", "`{@[", "`{@["},
    {"upper case stays", "AZ", "AZ"},
    {"80..FF never change", "\x80\xA0\xC1\xDF\xFD\xFE\xFF", "\x80\xA0\xC1\xDF\xFD\xFE\xFF"},
    {"A1 is no lead byte", "\xA1\x61", "\xA1\x41"},
    // double-byte characters
    {"second byte 61 stays", "\x82\x61", "\x82\x61"},
    {"pair skipped, then b", "\x82\x61\x62", "\x82\x61\x42"},
    {"81 61 is a pair", "\x81\x61", "\x81\x61"},
    {"E0..FC pair", "\xFC\x7A\x61", "\xFC\x7A\x41"},
    {"7F does not trail", "\x81\x7F\x61", "\x81\x7F\x41"},
    {"FD does not trail", "\x81\xFD\x61", "\x81\xFD\x41"},
    {"lead byte as second byte", "\x81\x81\x61", "\x81\x81\x41"},
    // end of buffer
    {"lead byte last", "a\x81", "A\x81"},
    {"lone lead byte", "\x9F", "\x9F"},
    {"empty", "", ""},
};

TEST(ByteRules, UppercaseSjis) {
  for (const UppercaseCase& row : kUppercaseCases) {
    SCOPED_TRACE(row.name);
    ExactCopy buffer(row.input);
    UppercaseSjis(buffer.writable_data(), buffer.size());
    EXPECT_EQ(Hex(buffer.str()), Hex(row.expected));
  }
}

// The length, not the bytes that follow, ends the buffer.
TEST(ByteRules, UppercaseSjisStopsAtLength) {
  std::string bytes = "abc";
  UppercaseSjis(reinterpret_cast<std::uint8_t*>(bytes.data()), 2);
  EXPECT_EQ(bytes, "ABc");
  UppercaseSjis(reinterpret_cast<std::uint8_t*>(bytes.data()), 0);
  EXPECT_EQ(bytes, "ABc");
}

}  // namespace
