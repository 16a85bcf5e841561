// Declaration parsing; see declaration.h.
#include "host/declaration.h"

#include <cctype>

namespace host {
namespace {

// Gives a view into the caller's characters, not a copy, so it must not outlive them. The casts to
// unsigned char matter here and below, because the character functions are undefined for negative
// values, which a plain char above 127 can have.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Writes *type only when the text is one of the two names; on failure the caller's value stays as
// it was.
bool ParseType(std::string_view text, ValueType* type) {
  text = Trim(text);
  if (EqualsIgnoringCase(text, "integer")) {
    *type = ValueType::Integer;
  } else if (EqualsIgnoringCase(text, "string")) {
    *type = ValueType::String;
  } else {
    return false;
  }
  return true;
}

bool IsIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Splits "x as T" at its last " as " (case-insensitive) into x and T.
bool SplitAs(std::string_view text, std::string_view* before, std::string_view* after) {
  // Scans from the end, so the last separator wins: "a as b as String" gives "a as b" and
  // "String", and the caller then refuses the first part as an identifier.
  for (size_t i = text.size(); i-- > 0;) {
    // The length test comes first because it keeps text[i + 3] in range. In "Name as Integer" the
    // match is at i = 4: "as" lies at 5 and 6, the second space at 7, and the type starts at 8.
    if (i + 4 <= text.size() && std::isspace(static_cast<unsigned char>(text[i])) &&
        EqualsIgnoringCase(text.substr(i + 1, 2), "as") &&
        std::isspace(static_cast<unsigned char>(text[i + 3]))) {
      *before = Trim(text.substr(0, i));
      *after = Trim(text.substr(i + 4));
      return true;
    }
  }
  return false;
}

}  // namespace

// Sets valid only at the very end. Each early return hands back a declaration that may already
// hold some parameters, so callers must look at valid before using the rest.
Declaration ParseDeclaration(std::string_view text) {
  Declaration declaration;
  text = Trim(text);
  std::string_view head = text;
  std::string_view tail;
  size_t open = text.find('(');
  if (open != std::string_view::npos) {
    size_t close = text.find(')', open);
    if (close == std::string_view::npos) return declaration;
    head = Trim(text.substr(0, open));
    std::string_view inside = Trim(text.substr(open + 1, close - open - 1));
    tail = Trim(text.substr(close + 1));
    // Empty parentheses skip the loop and leave the parameter list empty.
    while (!inside.empty()) {
      size_t comma = inside.find(',');
      std::string_view item = Trim(inside.substr(0, comma));
      std::string_view name;
      std::string_view type;
      Parameter parameter;
      if (!SplitAs(item, &name, &type) || !IsIdentifier(name) || !ParseType(type, &parameter.type))
        return declaration;
      parameter.name = std::string(name);
      declaration.parameters.push_back(parameter);
      if (comma == std::string_view::npos) break;
      inside = inside.substr(comma + 1);
    }
    if (!tail.empty()) {
      // The tail is already trimmed, so it must begin with "as" itself, which is why SplitAs,
      // wanting a space in front, cannot be used. An empty tail leaves the result as None.
      if (tail.size() < 3 || !EqualsIgnoringCase(tail.substr(0, 2), "as") ||
          !std::isspace(static_cast<unsigned char>(tail[2])) ||
          !ParseType(tail.substr(3), &declaration.result))
        return declaration;
    }
  } else {
    std::string_view type;
    // Without a match SplitAs leaves head as the whole text, so a bare "Name" is accepted with no
    // result.
    if (SplitAs(text, &head, &type)) {
      if (!ParseType(type, &declaration.result)) return declaration;
    }
  }
  if (!IsIdentifier(head)) return declaration;
  declaration.name = std::string(head);
  declaration.valid = true;
  return declaration;
}

const char* ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "Integer";
    case ValueType::String:
      return "String";
    case ValueType::None:
      break;
  }
  return "none";
}

}  // namespace host
