// The fields a `field -f LIST` prints, as cut takes them: numbers and ranges
// separated by commas ("2", "1,3", "2-4", "3-", "-2"), in any order; each
// field is printed once, in the order of the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct FieldRange {
  std::uint64_t first = 1;
  std::uint64_t last = UINT64_MAX;  // UINT64_MAX: to the end of the line
};

// The largest field number, as cut takes them.
inline constexpr std::uint64_t kMaxFieldNumber = UINT64_MAX - 1;

// Sorted, without overlaps or neighbours (1-2,3 becomes 1-3).
struct FieldList {
  std::vector<FieldRange> ranges;
};

// Parses a LIST; false with a message for an empty list, a number below 1
// or past kMaxFieldNumber, a decreasing range or anything that is not a
// list.
bool ParseFieldList(std::string_view text, FieldList* list, std::string* error);

// The one field of a list that selects exactly one, or 0.
std::uint64_t SingleField(const FieldList& list);

// The fields a list leaves out (--complement): -f2 gives 1,3-. Empty when
// the list selects every field.
FieldList ComplementOf(const FieldList& list);

}  // namespace qor
