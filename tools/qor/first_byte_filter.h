// A cheap test that a line cannot hold a match, so that a replacement need
// not pass it to the library: every match the library accepts begins with a
// byte equal to the pattern's first byte or, where ASCII letters fold, to
// that letter's other case. A line with neither byte comes back unchanged.
// A line with one may still hold no match (the byte is a trail byte, the
// rest differs): the library decides those. An empty pattern filters nothing.
#pragma once

#include <string_view>

namespace qor {

struct FirstByteFilter {
  bool filters = false;     // false: every line may hold a match
  unsigned char first = 0;  // the pattern's first byte
  unsigned char other = 0;  // its other case when letters fold, else first again
};

// lettersFold: the run lets the library match ASCII letters in either case.
FirstByteFilter MakeFirstByteFilter(std::string_view pattern, bool lettersFold);

// False only when text holds no byte that a match could begin with.
bool MayHoldMatch(const FirstByteFilter& filter, std::string_view text);

}  // namespace qor
