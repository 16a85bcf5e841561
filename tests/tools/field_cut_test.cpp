// qor field beside the installed GNU cut, on input where bytes and
// characters agree: ASCII, and Shift_JIS whose second bytes are never ASCII,
// so that cut's byte fields are qor's character fields. The same options go
// to both; the outputs must be equal byte for byte, and both must succeed
// or both fail. What differs on purpose is left out: a CR before LF (qor
// keeps CRLF as the line end), a separator of several bytes (cut refuses
// one), the separator that is also the record end (-z -d ''; cut counts
// the end as a separator too), a last record without its NUL under -z
// (cut drops it when it ends with the separator, though without -z it
// prints its line end), and the exit status of a failure (only
// failing is compared).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reference/hex.h"
#include "reference/random_text.h"
#include "tests/tools/run_program.h"

namespace {

using qortest::RunProgram;

const std::string kQor = QOR_TOOL_PATH;
const std::string kCut = "/usr/bin/cut";

// What a run gave, as compared: the output and whether it succeeded.
struct Outcome {
  std::string out;
  bool ok;
};

Outcome Run(const std::string& program, std::vector<std::string> arguments,
            const std::string& input) {
  if (program == kQor) arguments.insert(arguments.begin(), "field");
  const qortest::ProgramResult result = RunProgram(program, arguments, input);
  return {result.out, result.exitStatus == 0};
}

void ExpectSame(const std::vector<std::string>& arguments, const std::string& input,
                const std::string& name) {
  const Outcome cut = Run(kCut, arguments, input);
  const Outcome qor = Run(kQor, arguments, input);
  std::string shown;
  for (const std::string& a : arguments) shown += " '" + model::Hex(a) + "'";
  EXPECT_EQ(model::Hex(qor.out), model::Hex(cut.out))
      << name << ": options" << shown << "\ninput " << model::Hex(input);
  EXPECT_EQ(qor.ok, cut.ok) << name << ": options" << shown;
}

struct EdgeCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
};

class FieldBesideCut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kCut.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << kCut << " to compare with";
  }
};

TEST_F(FieldBesideCut, EdgeLinesAndErrors) {
  using namespace std::string_literals;
  const EdgeCase kCases[] = {
      // Lines at the edges.
      {"empty input", {"-d,", "-f2"}, ""},
      {"one empty line", {"-d,", "-f2"}, "\n"},
      {"empty lines with -s", {"-s", "-d,", "-f1"}, "\n\na,b\n\n"},
      {"separators only", {"-d,", "-f2-"}, ",,,\n,\n"},
      {"no final newline", {"-d,", "-f1-"}, "a,b\nc"},
      {"no final newline, no separator", {"-d,", "-f2"}, "a,b\nc"},
      {"no final newline, -z", {"-z", "-d,", "-f2"}, "a,b\0c,d"s},
      {"NUL bytes are text", {"-d,", "-f2"}, "a\0,b\0\n\0,\0\n"s},
      {"-d '' is NUL", {"-d", "", "-f2"}, "a\0b\nc\0d\0e\n"s},
      {"-z: LF is text", {"-z", "-d,", "-f1,3"}, "a\n,b,c\n\0x,y\0"s},
      {"the default separator is TAB", {"-f2"}, "a\tb\tc\nd\n"},
      {"--complement", {"--complement", "-d,", "-f2"}, "a,b,c\nx\n"},
      {"--complement of everything", {"--complement", "-d,", "-f1-"}, "a,b\nx\n"},
      {"--complement with -s", {"--complement", "-s", "-d,", "-f1"}, "a,b,c\nx\n"},
      {"an output delimiter", {"-d,", "--output-delimiter=::", "-f1,3-"}, "a,b,c,d\n"},
      {"a field number past the host's Integer", {"-d,", "-f3000000000"}, "a,b\n"},
      {"a range to cut's largest number", {"-d,", "-f2-18446744073709551614"}, "a,b,c\n"},
      {"overlapping ranges", {"-d,", "-f3,1-2,2-4"}, "a,b,c,d,e\n"},
      {"a range from the start", {"-d,", "-f-2"}, "a,b,c\n"},
      // Errors.
      {"field 0", {"-d,", "-f0"}, "a,b\n"},
      {"an empty list", {"-d,", "-f", ""}, "a,b\n"},
      {"a decreasing range", {"-d,", "-f3-2"}, "a,b\n"},
      {"two lists", {"-d,", "-f2", "-f3"}, "a,b\n"},
      {"not a number", {"-d,", "-fx"}, "a,b\n"},
      {"a number past cut's largest", {"-d,", "-f18446744073709551615"}, "a,b\n"},
      {"no list", {"-d,"}, "a,b\n"},
      {"a missing file among others", {"-d,", "-f2", "-", "/nonexistent/file", "-"}, "a,b\n"},
  };
  for (const EdgeCase& c : kCases) ExpectSame(c.arguments, c.input, c.name);
}

// A random line of characters that cut and qor see alike: ASCII, the
// separators among them, half-width katakana and double-byte characters
// whose second byte is 80..FC.
std::string RandomLine(model::Rng& random, bool zeroTerminated) {
  std::string line;
  const std::uint32_t length = random.Below(14);
  for (std::uint32_t i = 0; i < length; ++i) {
    switch (random.Below(8)) {
      case 0:
        line += ',';
        break;
      case 1:
        line += ':';
        break;
      case 2:
        line += '\t';
        break;
      case 3:
        line += static_cast<char>(0xA1 + random.Below(0xDF - 0xA1 + 1));
        break;
      case 4: {
        const std::uint32_t lead =
            random.Below(2) == 0 ? 0x81 + random.Below(0x1F) : 0xE0 + random.Below(0x1D);
        line += static_cast<char>(lead);
        line += static_cast<char>(0x80 + random.Below(0xFC - 0x80 + 1));
        break;
      }
      case 5:
        // NUL, or LF as text between NUL-ended records.
        line += zeroTerminated ? '\n' : '\0';
        break;
      default:
        line += static_cast<char>('a' + random.Below(26));
        break;
    }
  }
  return line;
}

TEST_F(FieldBesideCut, RandomInputsAndOptions) {
  const std::uint64_t seed = 20261227;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  model::Rng random(seed);
  const char* const kLists[] = {"1", "2", "3", "1,3", "2-", "-2", "1-", "2-3,5", "4", "1,2,4-"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> arguments;
    const bool zero = random.Below(5) == 0;
    if (zero) arguments.push_back("-z");
    const char* const kSeparators[] = {",", ":", "", nullptr};
    const char* separator = kSeparators[random.Below(4)];
    // NUL both separating fields and ending records: cut counts the end as
    // a separator too, qor never finds a separator inside a record.
    if (zero && separator != nullptr && *separator == '\0') separator = ",";
    if (separator != nullptr && *separator == '\0') {
      arguments.push_back("-d");
      arguments.push_back("");
    } else if (separator != nullptr) {
      arguments.push_back(std::string("-d") + separator);
    }
    arguments.push_back(std::string("-f") + kLists[random.Below(std::size(kLists))]);
    if (random.Below(4) == 0) arguments.push_back("-s");
    if (random.Below(4) == 0) arguments.push_back("--complement");
    if (random.Below(4) == 0) arguments.push_back("--output-delimiter=|");
    std::string input;
    const char end = zero ? '\0' : '\n';
    const std::uint32_t lines = random.Below(6);
    for (std::uint32_t n = 0; n < lines; ++n) input += RandomLine(random, zero) + end;
    // A last record without its NUL that ends with the separator: cut -z
    // prints nothing for it (without -z, cut prints the line end).
    if (!zero && random.Below(3) == 0) input += RandomLine(random, zero);  // no end
    ExpectSame(arguments, input, "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
