// The one-pass field walk against the way qor used to select fields, kept
// here as the model: one count of the source, then one qor_NthField from the
// start for each field of the list. Both run on the built library, on
// seeded random Shift_JIS lines full of trail-byte decoys, with separators
// cut from them or chosen to make trouble (a trail-byte value, a lone lead
// byte, letters that fold, a double-byte character), exact and folding.
#include "tools/qor/field_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/substitute_host.h"
#include "reference/hex.h"
#include "reference/random_text.h"

namespace {

using host::TextOf;

class FieldWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(host::LoadPluginFile(QORSJIS_PLUGIN_PATH, /*freshCopy=*/false, &error)) << error;
  }
};

// What qor printed before the walk: the count, then field k from the start
// for every k of the list up to the count.
std::string Model(const host::LeanMethods& m, const std::string& text, const std::string& separator,
                  const qor::FieldWalk& walk, const std::string& end) {
  HostString* source = host::NewString(text);
  HostString* sep = host::NewString(separator);
  const auto count = static_cast<std::uint32_t>(m.countFields(source, sep));
  std::string out;
  if (count <= 1) {
    if (!walk.onlyDelimited) out = text + end;
  } else {
    bool first = true;
    for (const qor::FieldRange& range : walk.ranges) {
      for (std::uint64_t k = range.first; k <= range.last && k <= count; ++k) {
        HostString* field = m.nthField(source, sep, static_cast<std::int32_t>(k));
        if (!first) out += walk.outputDelimiter;
        first = false;
        out += TextOf(field);
        host::ReleaseResult(field);
      }
    }
    out += end;
  }
  host::FreeString(source);
  host::FreeString(sep);
  return out;
}

// An output that the test reads back after each source.
struct Capture {
  std::FILE* file = std::tmpfile();
  qor::OutputWriter out;
  Capture() { out.fd = fileno(file); }
  ~Capture() { std::fclose(file); }
  std::string Take() {
    EXPECT_TRUE(qor::Flush(&out));
    std::string bytes(static_cast<std::size_t>(lseek(out.fd, 0, SEEK_CUR)), '\0');
    EXPECT_EQ(pread(out.fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(ftruncate(out.fd, 0), 0);
    lseek(out.fd, 0, SEEK_SET);
    return bytes;
  }
};

std::vector<qor::FieldRange> RandomList(model::Rng& random, bool* single) {
  std::string text;
  const std::uint32_t items = 1 + random.Below(3);
  for (std::uint32_t i = 0; i < items; ++i) {
    if (i > 0) text += ',';
    const std::uint32_t from = 1 + random.Below(6);
    switch (random.Below(4)) {
      case 0:
        text += std::to_string(from);
        break;
      case 1:
        text += std::to_string(from);
        text += '-';
        text += std::to_string(from + random.Below(4));
        break;
      case 2:
        text += std::to_string(from);
        text += '-';
        break;
      default:
        text += '-';
        text += std::to_string(from);
        break;
    }
  }
  qor::FieldList list;
  std::string error;
  EXPECT_TRUE(qor::ParseFieldList(text, &list, &error)) << text << ": " << error;
  *single = qor::SingleField(list) != 0;
  return list.ranges;
}

std::string RandomSeparator(model::Rng& random, const std::string& text) {
  static const char* const kTrouble[] = {",",  "\x5C",     "\x7C",     "\x83", "a",
                                         "Ab", "\x82\x61", "\x81\x40", "\x40", "\x5C\x5C"};
  if (random.Below(3) == 0 || text.empty()) return kTrouble[random.Below(std::size(kTrouble))];
  std::string cut = model::CutPattern(random, text);
  return cut.substr(0, 1 + random.Below(3));
}

TEST_F(FieldWalkTest, SelectsWhatOneCallPerFieldFromTheStartSelected) {
  host::LeanMethods m;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&m, &error)) << error;
  const std::uint64_t seed = 20261225;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  model::Rng random(seed);
  host::ReusableSource source = host::MakeReusableSource();
  host::ReuseResultsFor(&source);
  Capture capture;
  int delimitedRuns = 0;
  for (const bool fold : {false, true}) {
    m.checkType(fold ? 0 : 2);
    for (int round = 0; round < 3000; ++round) {
      const std::string body = model::RandomSjisText(random, random.Below(40));
      const std::string separator = RandomSeparator(random, body);
      // Separators spliced in at random places, so that lines hold many
      // fields, empty ones and separators at both ends among them.
      std::string text;
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (random.Below(5) == 0) text += separator;
        text += body[i];
      }
      if (random.Below(4) == 0) text += separator;
      // The host byte in front, as the read buffer has it.
      std::string buffer(1, ' ');
      buffer.append(text).push_back('\n');
      const std::string_view line(buffer.data() + 1, text.size());

      HostString* sep = host::NewString(separator);
      qor::FieldWalk walk;
      walk.methods = &m;
      walk.source = &source;
      walk.separator = sep;
      bool single = false;
      walk.ranges = RandomList(random, &single);
      walk.singleField = single ? static_cast<std::uint32_t>(walk.ranges[0].first) : 0;
      const bool sameDelimiter = random.Below(2) == 0;
      walk.outputDelimiter = sameDelimiter ? std::string_view(separator) : std::string_view(":");
      walk.copyRuns = qor::SeparatorsStandAsDelimiter(separator, walk.outputDelimiter, fold);
      walk.onlyDelimited = random.Below(4) == 0;
      delimitedRuns += walk.copyRuns ? 1 : 0;

      const qor::FieldResult result = qor::SelectFields(
          walk, line, std::string_view(buffer.data() + 1 + text.size(), 1), &capture.out);
      EXPECT_EQ(result.outcome, qor::FieldOutcome::Written);
      const std::string got = capture.Take();
      const std::string want = Model(m, text, separator, walk, "\n");
      EXPECT_EQ(model::Hex(got), model::Hex(want))
          << "text " << model::Hex(text) << ", separator " << model::Hex(separator) << ", fold "
          << fold << ", round " << round;
      host::FreeString(sep);
      if (::testing::Test::HasFailure()) break;
    }
  }
  m.checkType(0);
  host::ReleaseSource(&source);
  // Runs copied as they stand were among the cases.
  EXPECT_GT(delimitedRuns, 500);
}

// Lines at once against the model line by line: runs of random lines with
// LF and CRLF ends, lead bytes before the end, empty lines, and at times
// every marker byte, so that the run is taken line by line instead.
TEST_F(FieldWalkTest, LinesAtOnceSelectWhatEachLineOnItsOwnSelects) {
  host::LeanMethods m;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&m, &error)) << error;
  const std::uint64_t seed = 20261226;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  model::Rng random(seed);
  host::ReusableSource source = host::MakeReusableSource();
  host::ReuseResultsFor(&source);
  Capture capture;
  qor::FieldWalk walk;
  walk.methods = &m;
  walk.source = &source;
  for (std::size_t i = 0; i < qor::kMarkerCount; ++i) {
    walk.markers[i] = host::NewString(std::string_view(&qor::kMarkerBytes[i], 1));
  }
  int eachLine = 0;
  for (const bool fold : {false, true}) {
    m.checkType(fold ? 0 : 2);
    for (int round = 0; round < 1500; ++round) {
      std::string separator;
      do {
        separator = RandomSeparator(random, model::RandomSjisText(random, 8));
      } while (!qor::SeparatorStaysInLines(separator, '\n'));
      std::string run(1, ' ');  // the host byte in front
      std::string want;
      HostString* sep = host::NewString(separator);
      walk.separator = sep;
      bool single = false;
      walk.ranges = RandomList(random, &single);
      walk.singleField = single ? static_cast<std::uint32_t>(walk.ranges[0].first) : 0;
      walk.outputDelimiter = random.Below(2) == 0 ? std::string_view(separator) : ":";
      walk.copyRuns = qor::SeparatorsStandAsDelimiter(separator, walk.outputDelimiter, fold);
      walk.onlyDelimited = random.Below(4) == 0;
      const bool allMarkers = random.Below(8) == 0;
      const std::uint32_t count = 1 + random.Below(6);
      for (std::uint32_t n = 0; n < count; ++n) {
        std::string text;
        for (const char c : model::RandomSjisText(random, random.Below(20))) {
          if (random.Below(4) == 0) text += separator;
          if (c != '\n' && c != '\r') text += c;
        }
        if (random.Below(4) == 0) text += '\x83';
        if (allMarkers && n == 0) text.append(qor::kMarkerBytes, qor::kMarkerCount);
        const std::string end = random.Below(3) == 0 ? "\r\n" : "\n";
        run += text;
        run += end;
        want += Model(m, text, separator, walk, end);
      }
      std::uint64_t lines = 0;
      const qor::FieldResult result =
          qor::SelectFieldsOfLines(walk, std::string_view(run).substr(1), &capture.out, &lines);
      EXPECT_EQ(result.outcome, qor::FieldOutcome::Written);
      EXPECT_EQ(lines, count);
      EXPECT_EQ(model::Hex(capture.Take()), model::Hex(want))
          << "run " << model::Hex(run) << ", separator " << model::Hex(separator) << ", fold "
          << fold << ", round " << round;
      eachLine += allMarkers ? 1 : 0;
      host::FreeString(sep);
      if (::testing::Test::HasFailure()) break;
    }
  }
  m.checkType(0);
  for (HostString* marker : walk.markers) host::FreeString(marker);
  host::ReleaseSource(&source);
  EXPECT_GT(eachLine, 100);
}

}  // namespace
