// A fuzz input cut into the arguments of one string method and the host's
// behaviour for the call: shared by the fuzz targets and by the replay of
// their corpus through the library file on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/substitute_host.h"

namespace fuzz {

// Which requests of the method call fail.
enum class Failure { None, Nth, FromNth };

// One input, cut up. Layout: six header bytes
//   [flags] [shape] [field] [patternLength] [newLength] [failAt]
// then patternLength bytes of pattern, newLength bytes of new text (both cut
// short when the input ends) and the rest as the source. flags: bits 0..2
// pick the CheckType, bit 3 passes empty arguments as null references, bits
// 4..5 the failure (1 nth, 2 from nth), bits 6..7 the host's REALBuildString
// (2 gives null, 3 one byte too many). shape: bit 0 puts every text against
// an unreadable page; bits 1..2 repeat the new text (1, 1, 5 or 33 times, so
// that it can grow a replacement by more than a batch) and bits 3..4 the
// source (1, 1, 37 or 1100 times, for many batches, up to 20000 bytes and
// to 256 KiB of output).
struct Input {
  std::string source;
  std::string pattern;  // the separator or the old text
  std::string newText;
  std::int16_t checkType = 0;
  std::int32_t fieldNumber = 1;
  bool nullForEmpty = false;
  bool guardPages = false;
  Failure failure = Failure::None;
  std::uint32_t failAt = 0;  // the request (from 1) the failure starts at
  host::BuildBehaviour build = host::BuildBehaviour::Normal;
  // The model's matches, worked out on the first asking: every kernel's
  // check and the method's expectation compare with the same answer.
  mutable bool modelKnown = false;
  mutable std::vector<std::uint32_t> modelMatches;
};

// False when the input is too short to cut.
bool CutInput(const std::uint8_t* data, std::size_t size, Input* input);

// The input in readable form, for the failure message.
std::string Describe(const Input& input);

}  // namespace fuzz
