// Field lists; see field_list.h.
#include "tools/qor/field_list.h"

#include <algorithm>

namespace qor {
namespace {

// A field number: decimal digits, 1 up to the host's largest Integer, the
// most the library can be asked for.
bool ParseNumber(std::string_view text, std::uint32_t* value) {
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > INT32_MAX) return false;
  }
  if (number == 0) return false;
  *value = static_cast<std::uint32_t>(number);
  return true;
}

// Kept out of line: GCC 12 misreads the inlined string copies as overlapping.
[[gnu::noinline]] std::string Quoted(std::string_view text) {
  std::string quoted(text.size() + 2, '\'');
  text.copy(quoted.data() + 1, text.size());
  return quoted;
}

}  // namespace

bool ParseFieldList(std::string_view text, FieldList* list, std::string* error) {
  list->ranges.clear();
  if (text.empty()) {
    *error = "the field list is empty; give field numbers such as -f2 or -f1,3-5";
    return false;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    FieldRange range;
    const std::size_t dash = item.find('-');
    bool ok = false;
    if (dash == std::string_view::npos) {
      ok = ParseNumber(item, &range.first);
      range.last = range.first;
    } else if (item.size() > 1) {
      const std::string_view from = item.substr(0, dash);
      const std::string_view to = item.substr(dash + 1);
      ok = (from.empty() || ParseNumber(from, &range.first)) &&
           (to.empty() || ParseNumber(to, &range.last));
      if (ok && range.last < range.first) {
        *error = "the field range " + Quoted(item) + " decreases";
        return false;
      }
    }
    if (!ok) {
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
    if (!merged.empty() && range.first <= merged.back().last + 1ull) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  list->ranges = std::move(merged);
  return true;
}

std::uint32_t SingleField(const FieldList& list) {
  if (list.ranges.size() == 1 && list.ranges[0].first == list.ranges[0].last)
    return list.ranges[0].first;
  return 0;
}

}  // namespace qor
