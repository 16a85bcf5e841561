// Field lists; see field_list.h.
#include "tools/qor/field_list.h"

#include <algorithm>
#include <charconv>

namespace qor {
namespace {

// Why a field number is refused, or "" for one that is taken: decimal
// digits, 1 up to kMaxFieldNumber, as cut takes them.
enum class NumberFault { None, NotANumber, Zero, TooLarge };

// The whole of text must be digits: from_chars stops at the first other character, so for 2x the
// end pointer falls short and the item is refused. A run of digits too long for 64 bits is
// reported as TooLarge before that check, even with other characters after it.
NumberFault ParseNumber(std::string_view text, std::uint64_t* value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return NumberFault::NotANumber;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), *value);
  if (parsed.ec == std::errc::result_out_of_range) return NumberFault::TooLarge;
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
    return NumberFault::NotANumber;
  if (*value == 0) return NumberFault::Zero;
  if (*value > kMaxFieldNumber) return NumberFault::TooLarge;
  return NumberFault::None;
}

// Kept out of line: GCC 12 misreads the inlined string copies as overlapping.
[[gnu::noinline]] std::string Quoted(std::string_view text) {
  // Starts as all quote marks, and the text is then copied over all but the first and last.
  std::string quoted(text.size() + 2, '\'');
  text.copy(quoted.data() + 1, text.size());
  return quoted;
}

}  // namespace

// On success the ranges are sorted by first field, with no two overlapping or adjacent, which
// ComplementOf relies on. On failure the list may still hold the items read before the bad one,
// unsorted and unmerged.
bool ParseFieldList(std::string_view text, FieldList* list, std::string* error) {
  list->ranges.clear();
  if (text.empty()) {
    *error = "the field list is empty; give field numbers such as -f2 or -f1,3-5";
    return false;
  }
  std::size_t start = 0;
  // The test is <= so that a trailing comma yields one more, empty item: for "1," start becomes 2,
  // equal to the size, and ParseNumber refuses the empty text.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    FieldRange range;
    const std::size_t dash = item.find('-');
    // This value stands for a lone dash, which neither branch below parses.
    NumberFault fault = NumberFault::NotANumber;
    std::string_view number = item;
    if (dash == std::string_view::npos) {
      fault = ParseNumber(item, &range.first);
      range.last = range.first;
    } else if (item.size() > 1) {
      const std::string_view from = item.substr(0, dash);
      const std::string_view to = item.substr(dash + 1);
      // A side left out is not parsed, so its bound keeps the value FieldRange starts with.
      fault = from.empty() ? NumberFault::None : ParseNumber(from, &range.first);
      number = from;
      if (fault == NumberFault::None && !to.empty()) {
        fault = ParseNumber(to, &range.last);
        number = to;
      }
      if (fault == NumberFault::None && range.last < range.first) {
        *error = "the field range " + Quoted(item) + " decreases";
        return false;
      }
    }
    if (fault == NumberFault::TooLarge) {
      *error = "field number " + Quoted(number) + " is too large";
      return false;
    }
    if (fault != NumberFault::None) {
      *error = Quoted(text) +
               " is not a field list: fields are numbered from 1, as in -f2, -f1,3 or "
               "-f2-4";
      return false;
    }
    list->ranges.push_back(range);
    start = end + 1;
  }
  std::sort(list->ranges.begin(), list->ranges.end(),
            [](const FieldRange& a, const FieldRange& b) { return a.first < b.first; });
  std::vector<FieldRange> merged;
  for (const FieldRange& range : list->ranges) {
    // A range that ends at the last number reaches every field after it.
    if (!merged.empty() &&
        (merged.back().last >= kMaxFieldNumber || range.first <= merged.back().last + 1)) {
      // The larger end is kept because a later range can lie inside an earlier one: 1-9,2-3 stays
      // 1-9, while 1-3,4-5 becomes 1-5.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  list->ranges = std::move(merged);
  return true;
}

// Returns 0 when the list is not exactly one field, as ParseFieldList takes no field 0. A list
// typed as 2,2 has been merged by then and gives 2.
std::uint64_t SingleField(const FieldList& list) {
  if (list.ranges.size() == 1 && list.ranges[0].first == list.ranges[0].last)
    return list.ranges[0].first;
  return 0;
}

// Collects the gaps between the ranges: 2-3,5 gives 1-1, 4-4 and 6 onwards. A list that covers
// every field gives an empty one.
FieldList ComplementOf(const FieldList& list) {
  FieldList complement;
  std::uint64_t next = 1;  // the first field not yet placed
  for (const FieldRange& range : list.ranges) {
    if (range.first > next) complement.ranges.push_back({next, range.first - 1});
    if (range.last >= kMaxFieldNumber) return complement;
    next = range.last + 1;
  }
  complement.ranges.push_back({next, UINT64_MAX});
  return complement;
}

}  // namespace qor
