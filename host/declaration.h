// Parsing the declaration texts that a plug-in registers, in the host's
// BASIC: "Name(a as T, b as T) as T", "Name as T" (no parentheses) and
// "Name( a as T )" (no result). Type names are matched without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class ValueType { None, Integer, String };

struct Parameter {
  std::string name;
  ValueType type;
};

struct Declaration {
  bool valid = false;  // false when the text could not be parsed
  std::string name;
  std::vector<Parameter> parameters;
  ValueType result = ValueType::None;
};

Declaration ParseDeclaration(std::string_view text);

const char* ValueTypeName(ValueType type);

}  // namespace host
