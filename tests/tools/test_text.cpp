// Test text; see test_text.h.
#include "tests/tools/test_text.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qortest {

std::string Sjis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open CP932");
    std::abort();
  }
  // iconv takes a pointer to non-const char, so it walks a copy of the view.
  std::string input(utf8);
  // CP932 needs no more bytes than UTF-8: ASCII takes one in both, a kanji two instead of three.
  std::string output(input.size() + 1, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "no CP932 form for test text: %s\n", input.c_str());
    std::abort();
  }
  iconv_close(cd);
  // iconv lowered outLeft by what it wrote: for 表, 3 bytes in give 4 of room, 2 stay unused, and 4
  // - 2 = 2 are kept.
  output.resize(output.size() - outLeft);
  return output;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::abort();
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace qortest
