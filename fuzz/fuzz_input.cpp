// Cutting a fuzz input; see fuzz_input.h.
#include "fuzz/fuzz_input.h"

#include <algorithm>

#include "reference/hex.h"

namespace fuzz {
namespace {

using model::Hex;

constexpr std::size_t kHeaderBytes = 6;

// Mostly the full classification; the first-byte test for one call (1) and
// lasting (the others).
constexpr std::int16_t kCheckTypes[8] = {0, 0, 0, 0, 1, 2, -1, -32768};

// Field numbers from 0xF0 on: the edges of the Integer and beyond any field.
constexpr std::int32_t kSpecialFields[16] = {
    -1, -2, INT32_MIN, INT32_MAX, INT32_MAX - 1, 256, 65535, 65536, 1000000, -65536, 0, 1,
    2,  3,  4,         5};

constexpr std::size_t kNewRepeats[4] = {1, 1, 5, 33};
constexpr std::size_t kSourceRepeats[4] = {1, 1, 37, 1100};
constexpr std::size_t kLongestSource = 20000;
// A replacement's output is at most the source length times the new text's;
// beyond a quarter MiB the resizes of a copying allocator (ASan's realloc
// always moves the block) would make one input take seconds.
constexpr std::size_t kLongestOutput = std::size_t{1} << 18;

// The text times over, cut back to whole copies within limit (0: none), in
// place.
void Repeat(std::string* text, std::size_t times, std::size_t limit) {
  const std::size_t size = text->size();
  if (limit != 0 && size != 0 && size * times > limit) times = limit / size;
  if (times == 0) times = 1;
  // Doubling what is there: a few copies instead of one per repeat.
  const std::size_t total = size * times;
  text->reserve(total);
  while (text->size() < total) text->append(*text, 0, std::min(text->size(), total - text->size()));
}

const char* BuildName(host::BuildBehaviour build) {
  switch (build) {
    case host::BuildBehaviour::Normal:
      return "normal";
    case host::BuildBehaviour::ReturnNull:
      return "null";
    case host::BuildBehaviour::LengthPlusOne:
      return "one byte too many";
  }
  return "?";
}

}  // namespace

bool CutInput(const std::uint8_t* data, std::size_t size, Input* input) {
  if (size < kHeaderBytes) return false;
  const std::uint8_t flags = data[0];
  input->checkType = kCheckTypes[flags & 7];
  input->nullForEmpty = (flags & 8) != 0;
  const int failure = (flags >> 4) & 3;
  input->failure = failure == 1 ? Failure::Nth : failure == 2 ? Failure::FromNth : Failure::None;
  const int build = flags >> 6;
  input->build = build == 2   ? host::BuildBehaviour::ReturnNull
                 : build == 3 ? host::BuildBehaviour::LengthPlusOne
                              : host::BuildBehaviour::Normal;
  input->guardPages = (data[1] & 1) != 0;
  input->fieldNumber = data[2] < 0xF0 ? data[2] : kSpecialFields[data[2] - 0xF0];
  // Requests are few; 1..8 reaches every one of the small inputs' requests.
  input->failAt = 1u + (data[5] & 7u);

  const char* rest = reinterpret_cast<const char*>(data + kHeaderBytes);
  std::size_t left = size - kHeaderBytes;
  const std::size_t patternLength = data[3] < left ? data[3] : left;
  input->pattern.assign(rest, patternLength);
  rest += patternLength;
  left -= patternLength;
  const std::size_t newLength = data[4] < left ? data[4] : left;
  input->newText.assign(rest, newLength);
  rest += newLength;
  left -= newLength;
  input->source.assign(rest, left);

  // Limits of at least 1: 0 would mean no limit at all.
  const std::size_t longestNew = kLongestOutput / (input->source.size() + 1) + 1;
  Repeat(&input->newText, kNewRepeats[(data[1] >> 1) & 3], longestNew);
  std::size_t longestSource = kLongestOutput / (input->newText.size() + 1) + 1;
  if (longestSource > kLongestSource) longestSource = kLongestSource;
  Repeat(&input->source, kSourceRepeats[(data[1] >> 3) & 3], longestSource);
  return true;
}

std::string Describe(const Input& input) {
  std::string text =
      "source " + Hex(input.source) + "\npattern " + Hex(input.pattern) + "\nnew " +
      Hex(input.newText) + "\nCheckType " + std::to_string(input.checkType) + ", field number " +
      std::to_string(input.fieldNumber) + (input.nullForEmpty ? ", empty as null" : "") +
      (input.guardPages ? ", guard pages" : "") + ", build " + BuildName(input.build);
  if (input.failure != Failure::None) {
    text += input.failure == Failure::Nth ? ", request " : ", requests from ";
    text += std::to_string(input.failAt) + " refused";
  }
  return text;
}

}  // namespace fuzz
