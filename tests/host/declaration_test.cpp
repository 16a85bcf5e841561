// The substitute host's reading of declaration texts: both the form with
// parentheses and the one without, type names in any case, and texts it must
// refuse rather than guess at.
#include <gtest/gtest.h>

#include "host/declaration.h"

namespace {

using host::ValueType;

// One text and the reading expected of it. In a row with valid false, the method, parameters and
// result only fill the braces: the loop over the rows never compares them.
struct ParseCase {
  const char* name;
  const char* text;
  bool valid;
  const char* method;
  std::vector<ValueType> parameters;
  // None also stands for a valid text that declares no result, such as "Beep".
  ValueType result;
};

// The refused rows each break one thing in an otherwise readable text: "f() as Integer Integer"
// goes wrong only after a complete declaration, so a parser that stopped at the first Integer
// would fail here.
const ParseCase kCases[] = {
    {"blanks inside the parentheses, no result",
     "qor_StrCheckType( Type as Integer )",
     true,
     "qor_StrCheckType",
     {ValueType::Integer},
     ValueType::None},
    {"no parentheses", "qor_StrError as Integer", true, "qor_StrError", {}, ValueType::Integer},
    {"lower-case types",
     "f(source as string, separator as string) as integer",
     true,
     "f",
     {ValueType::String, ValueType::String},
     ValueType::Integer},
    {"mixed parameter types",
     "g(a as String, b as String, n as Integer) as String",
     true,
     "g",
     {ValueType::String, ValueType::String, ValueType::Integer},
     ValueType::String},
    {"empty parentheses", "h() as String", true, "h", {}, ValueType::String},
    {"a bare name", "Beep", true, "Beep", {}, ValueType::None},
    {"unknown type", "f(a as Double)", false, "", {}, ValueType::None},
    {"unclosed parenthesis", "f(a as Integer", false, "", {}, ValueType::None},
    {"parameter without a type", "f(a)", false, "", {}, ValueType::None},
    {"name with a blank", "my method as Integer", false, "", {}, ValueType::None},
    {"garbage after the result", "f() as Integer Integer", false, "", {}, ValueType::None},
};

TEST(DeclarationParsing, ReadsNameParametersAndResult) {
  for (const ParseCase& c : kCases) {
    host::Declaration d = host::ParseDeclaration(c.text);
    EXPECT_EQ(d.valid, c.valid) << c.name;
    // A text wrongly refused has already failed the check above, so its fields are not compared as
    // well.
    if (!c.valid || !d.valid) continue;
    EXPECT_EQ(d.name, c.method) << c.name;
    // Comparing whole vectors checks the count and order of the parameters along with their types.
    std::vector<ValueType> types;
    for (const host::Parameter& p : d.parameters) types.push_back(p.type);
    EXPECT_EQ(types, c.parameters) << c.name;
    EXPECT_EQ(d.result, c.result) << c.name;
  }
}

TEST(DeclarationParsing, KeepsParameterNames) {
  // The capital in fieldNumber shows that a name keeps its case.
  host::Declaration d = host::ParseDeclaration("f(source as String, fieldNumber as Integer)");
  ASSERT_TRUE(d.valid);
  // Must stop the test on failure, since the lines below index both elements.
  ASSERT_EQ(d.parameters.size(), 2u);
  EXPECT_EQ(d.parameters[0].name, "source");
  EXPECT_EQ(d.parameters[1].name, "fieldNumber");
}

}  // namespace
