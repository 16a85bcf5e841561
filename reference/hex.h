// Bytes written as hexadecimal, for failure messages and job lists.
#pragma once

#include <string>
#include <string_view>

namespace model {

// "{81 40 61}": the form the failure messages use; "{}" for no bytes.
std::string Hex(std::string_view bytes);

// "814061": two digits a byte and nothing between, as the benchmark peers
// read a pattern back.
std::string HexDigits(std::string_view bytes);

}  // namespace model
