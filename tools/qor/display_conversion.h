// Output for a person at a terminal. qor writes Shift_JIS, which a terminal
// in a UTF-8 (or other) locale shows as garbage; there, and only there, the
// output is converted from CP932 to the locale's codeset on its way out.
// A pipe or a file always gets the bytes as they are, unless asked with
// --convert=always. Bytes that are no Shift_JIS character, or a character
// the locale's codeset lacks, are shown as \xNN, so nothing is lost from
// sight and nothing reaches the terminal as a byte it would misread.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

#include "tools/qor/command_line.h"

namespace qor {

struct OutputWriter;

struct DisplayConverter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);  // CP932 to the locale's codeset
  std::string held;       // a lead byte at the end of the last piece, waiting for its second byte
  std::string converted;  // the last piece, converted; reused

  DisplayConverter() = default;
  DisplayConverter(const DisplayConverter&) = delete;
  DisplayConverter& operator=(const DisplayConverter&) = delete;
  ~DisplayConverter();
};

// Whether output is converted: never, always, or for auto when it goes to a
// terminal and the locale's codeset (by its nl_langinfo name) is not
// Shift_JIS.
bool ConvertsForDisplay(ConvertWhen when, bool terminal, std::string_view codesetName);

// Opens the conversion to `codesetName` (the C locale's ASCII is taken as
// UTF-8, as arguments are); false with a message when iconv has none.
bool OpenDisplayConverter(DisplayConverter* converter, std::string_view codesetName,
                          std::string* error);

// Converts the next piece of the output into converter->converted. A lead
// byte at the end of the piece is held for the next; `last` ends the output
// and shows such a byte as \xNN.
const std::string& ConvertPiece(DisplayConverter* converter, std::string_view piece, bool last);

// A name written into the output (grep's and count's name columns): it is
// in the locale's codeset already, so when the output is converted for
// display it is turned into CP932 first and reads back as typed. As it is
// otherwise, or when it has no CP932 form.
std::string NameInDisplay(const OutputWriter& out, const std::string& name);

// Sets up standard output's writer for --convert=WHEN: aims out->display at
// the converter when the output is converted. False with a message when it
// cannot be.
bool SetUpDisplay(ConvertWhen when, int fd, DisplayConverter* converter, OutputWriter* out,
                  std::string* error);

}  // namespace qor
