// qor grep beside the installed GNU grep -F in the C locale: the same
// options on the same generated inputs, where bytes and characters agree
// (ASCII, and Shift_JIS whose second bytes are never ASCII), must give the
// same output and the same exit status. Inputs have empty lines, NUL bytes
// and last lines without an LF. What differs on purpose is left out, and
// said where: GNU grep gets -a, since qor never holds an input back as
// binary; no line has a CR, which qor takes as part of a CRLF line end; -w
// inputs have no double-byte letters or half-width katakana, which are word
// characters to qor and not to grep in the C locale; messages differ in
// their lead ("qor grep: "), so only whether there is one is compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference/hex.h"
#include "reference/random_text.h"
#include "tests/tools/run_program.h"

namespace {

using model::Rng;

std::string GnuGrep() {
  for (const char* path : {"/usr/bin/grep", "/bin/grep"}) {
    if (access(path, X_OK) != 0) continue;
    const qortest::ProgramResult version = qortest::RunProgram(path, {"--version"}, "");
    if (version.out.find("GNU grep") != std::string::npos) return path;
  }
  return "";
}

// Characters that are the same to both: ASCII letters, digits, blanks and
// punctuation (no CR, no LF inside a line), NUL, and double-byte characters
// whose second byte is 80 or lies in A0..DF. With words, only those that are no word
// character to either: symbols of lead byte 81.
std::string RandomCharacter(Rng& random, bool forWords) {
  static const char kAscii[] = "aAbBcxyz019_ -,.|\\@\t";
  const std::uint32_t kind = random.Below(10);
  if (kind < 6) return std::string(1, kAscii[random.Below(sizeof kAscii - 1)]);
  if (kind == 6) return random.Below(4) == 0 ? std::string(1, '\0') : " ";
  // Second bytes that are never first bytes either (80, A0..DF), so that a
  // byte match never begins inside a character.
  const std::uint32_t pick = random.Below(0xDF - 0xA0 + 2);
  const char trail = static_cast<char>(pick == 0 ? 0x80 : 0xA0 + pick - 1);
  if (forWords || kind == 7) return std::string("\x81") + trail;
  static const unsigned char kLeads[] = {0x82, 0x83, 0x88, 0x95, 0x9F, 0xE0, 0xEA};
  return std::string(1, static_cast<char>(kLeads[random.Below(sizeof kLeads)])) + trail;
}

std::string RandomInput(Rng& random, bool forWords) {
  std::string text;
  const std::uint32_t lines = random.Below(12);
  for (std::uint32_t k = 0; k < lines; ++k) {
    const std::uint32_t length = random.Below(5) == 0 ? 0 : random.Below(14);
    for (std::uint32_t c = 0; c < length; ++c) text += RandomCharacter(random, forWords);
    text += '\n';
  }
  if (!text.empty() && random.Below(3) == 0) text.pop_back();
  return text;
}

// A pattern: a piece of the input on whole characters, without LF and NUL
// (an argument cannot hold one), or some other short text.
std::string RandomPattern(Rng& random, const std::string& input, bool forWords) {
  std::string pattern;
  if (!input.empty() && random.Below(4) != 0) {
    std::vector<std::size_t> starts;  // of the input's characters
    for (std::size_t at = 0; at < input.size();) {
      starts.push_back(at);
      at += static_cast<unsigned char>(input[at]) >= 0x81 ? 2 : 1;
    }
    starts.push_back(input.size());
    const std::size_t from = random.Below(starts.size() - 1);
    const std::size_t to = std::min(starts.size() - 1, from + 1 + random.Below(4));
    pattern = input.substr(starts[from], starts[to] - starts[from]);
  } else {
    const std::uint32_t length = 1 + random.Below(3);
    for (std::uint32_t c = 0; c < length; ++c) pattern += RandomCharacter(random, forWords);
  }
  std::string clean;
  for (char c : pattern) {
    if (c != '\n' && c != '\0') clean += c;
  }
  return clean.empty() && forWords ? "a" : clean;
}

// An argument as text, bytes outside ASCII's printable range as \xNN.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(GrepBesideGnuGrep, SameOutputAndStatus) {
  const std::string grep = GnuGrep();
  if (grep.empty()) GTEST_SKIP() << "no GNU grep installed";
  setenv("LC_ALL", "C", 1);
  unsetenv("GREP_COLORS");
  unsetenv("GREP_COLOR");
  const std::string first = qortest::TempPath("grep_differential_a");
  const std::string second = qortest::TempPath("grep_differential_b");
  const std::string patternFile = qortest::TempPath("grep_differential_patterns");
  const std::string missing = qortest::TempPath("grep_differential_missing");
  std::remove(missing.c_str());
  // Each option set with whether it needs word-safe input.
  struct OptionSet {
    std::vector<std::string> options;
    bool words;
  };
  const OptionSet kOptionSets[] = {
      {{}, false},
      {{"-v"}, false},
      {{"-c"}, false},
      {{"-c", "-v"}, false},
      {{"-n"}, false},
      {{"-i"}, false},
      {{"-x"}, false},
      {{"-x", "-v", "-n"}, false},
      {{"-o"}, false},
      {{"-o", "-i", "-n"}, false},
      {{"-o", "-C", "1"}, false},
      {{"-o", "-v", "-n"}, false},
      {{"-l"}, false},
      {{"-L"}, false},
      {{"-q"}, false},
      {{"-m", "2"}, false},
      {{"-m", "1", "-A", "1", "-n"}, false},
      {{"-A", "1"}, false},
      {{"-B", "2", "-n"}, false},
      {{"-C", "1", "-n"}, false},
      {{"-C", "0"}, false},
      {{"-v", "-A", "1", "-n"}, false},
      {{"-Z", "-H"}, false},
      {{"-Z", "-l"}, false},
      {{"-h"}, false},
      {{"-H", "-n", "-c"}, false},
      {{"--color=always"}, false},
      {{"--color=always", "-n", "-H", "-C", "1"}, false},
      {{"--color=always", "-v", "-B", "1"}, false},
      {{"--color=always", "-o", "-i"}, false},
      {{"-w"}, true},
      {{"-w", "-o"}, true},
      {{"-w", "-v", "-n"}, true},
      {{"-w", "-i", "--color=always"}, true},
      {{"-w", "-x"}, true},
  };
  const std::uint64_t seed = 2112263;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  Rng random(seed);
  int compared = 0;
  for (int round = 0; round < 16; ++round) {
    for (const OptionSet& set : kOptionSets) {
      const std::string inputA = RandomInput(random, set.words);
      const std::string inputB = RandomInput(random, set.words);
      WriteFile(first, inputA);
      WriteFile(second, inputB);
      std::vector<std::string> patternArgs;
      // NOTE: with -w the empty pattern is left out: grep in the C locale
      // finds it between the two bytes of a double-byte symbol, which qor
      // takes as one character.
      const std::uint32_t how = set.words ? 3 + random.Below(5) : random.Below(8);
      if (how == 0) {
        patternArgs = {"-e", RandomPattern(random, inputA, set.words), "-e",
                       RandomPattern(random, inputB, set.words)};
      } else if (how == 1) {
        WriteFile(patternFile, RandomPattern(random, inputA, set.words) + "\n" +
                                   RandomPattern(random, inputB, set.words) + "\n");
        patternArgs = {"-f", patternFile};
      } else if (how == 2) {
        patternArgs = {"-e", ""};
      } else {
        patternArgs = {"-e", RandomPattern(random, inputA + inputB, set.words)};
      }
      std::vector<std::string> files = {first};
      const std::uint32_t which = random.Below(6);
      if (which >= 2) files.push_back(second);
      // NOTE: grep -v with an empty pattern reads no input at all (nothing
      // can be selected), so it never sees a missing one, prints no count
      // for -c and no name for -L; qor reads each input, reports one it
      // cannot read, counts 0 and names the inputs without a line
      // selected. Left out on purpose.
      const auto has = [&](const char* option) {
        return std::find(set.options.begin(), set.options.end(), option) != set.options.end();
      };
      const bool invertsEverything =
          has("-v") && std::find(patternArgs.begin(), patternArgs.end(), "") != patternArgs.end();
      if (invertsEverything && (has("-c") || has("-L"))) continue;
      if (which == 5 && !invertsEverything) files.push_back(missing);
      if (which == 1) files = {};  // standard input
      std::vector<std::string> args = set.options;
      args.insert(args.end(), patternArgs.begin(), patternArgs.end());
      args.insert(args.end(), files.begin(), files.end());
      std::vector<std::string> theirs = {"-F", "-a"};
      theirs.insert(theirs.end(), args.begin(), args.end());
      std::vector<std::string> mine = {"grep", "--raw"};
      mine.insert(mine.end(), args.begin(), args.end());
      const qortest::ProgramResult expected = qortest::RunProgram(grep, theirs, inputA);
      const qortest::ProgramResult got = qortest::RunProgram(QOR_TOOL_PATH, mine, inputA);
      std::string shown;
      for (const std::string& a : args) shown += " '" + Shown(a) + "'";
      ASSERT_EQ(got.out, expected.out) << "options" << shown << "\ninput " << model::Hex(inputA)
                                       << "\nsecond " << model::Hex(inputB) << "\n"
                                       << got.err;
      ASSERT_EQ(got.exitStatus, expected.exitStatus) << "options" << shown << "\n" << got.err;
      ASSERT_EQ(got.err.empty(), expected.err.empty())
          << "options" << shown << "\nqor: " << got.err << "grep: " << expected.err;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  std::remove(first.c_str());
  std::remove(second.c_str());
  std::remove(patternFile.c_str());
}

}  // namespace
