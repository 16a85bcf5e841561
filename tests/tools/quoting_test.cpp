// File names in messages: as coreutils quotes them for the shell.
#include "tools/qor/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteName, AsTheShellWouldReadItBack) {
  const struct {
    const char* name;
    std::string file;
    std::string quoted;
  } kCases[] = {
      {"plain", "data.csv", "data.csv"},
      {"a path", "/tmp/a-b_c/d.csv", "/tmp/a-b_c/d.csv"},
      {"standard input", "-", "-"},
      {"empty", "", "''"},
      {"a space", "a b", "'a b'"},
      {"shell characters", "a*$b", "'a*$b'"},
      {"a single quote", "it's", "'it'\\''s'"},
      {"a newline", "a\nb", "'a'$'\\012''b'"},
      {"an escape sequence", "\x1B[2J", "$'\\033''[2J'"},
      {"DEL", "a\x7F", "'a'$'\\177'"},
      {"UTF-8 stays readable", "データ.csv", "'データ.csv'"},
      {"a Shift_JIS name's bytes are escaped", "\x95\x5C", "$'\\225''\\'"},
      {"a C1 control in UTF-8", "a\xC2\x9B", "'a'$'\\302'$'\\233'"},
  };
  for (const auto& c : kCases) EXPECT_EQ(qor::QuoteName(c.file), c.quoted) << c.name;
}

}  // namespace
