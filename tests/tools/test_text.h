// Test text written in UTF-8 and turned into the Shift_JIS bytes that a file
// from Japanese Windows software holds, so that expected output reads as
// text in the test source.
#pragma once

#include <string>
#include <string_view>

namespace qortest {

// The CP932 bytes of UTF-8 text; aborts when the text has no CP932 form.
std::string Sjis(std::string_view utf8);

// The bytes of a file; aborts when it cannot be read.
std::string FileBytes(const std::string& path);

}  // namespace qortest
