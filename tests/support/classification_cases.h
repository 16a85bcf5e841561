// The classification of patterns, one row per rule, with the pattern check
// off and on: the library's ClassifyPattern and the reference model's Mode
// are both held to it.
#pragma once

#include <cstdint>
#include <string>

struct ClassificationCase {
  const char* name;
  std::string pattern;
  std::int16_t checkOff;  // checkType 0
  std::int16_t checkOn;   // any non-zero checkType
};

inline const ClassificationCase kClassificationCases[] = {
    // no letter, no lead byte: the first byte decides, whatever the length
    {"comma", ",", 0, 0},
    {"comma blank", ", ", 0, 0},
    {"backslash", "\x5C", 1, 1},
    {"at sign", "\x40", 1, 1},
    {"40 40: mode 1, as mode 0 would accept it on a second byte", "\x40\x40", 1, 1},
    {"7F", "\x7F", 0, 0},
    {"80", "\x80", 1, 1},
    {"half-width A1", "\xA1", 1, 1},
    {"half-width A1 A2", "\xA1\xA2", 1, 1},
    {"FD", "\xFD", 0, 0},
    {"comma then at sign", ",\x40", 0, 0},
    // lead bytes, no single-byte letter
    {"double-byte 81 40", "\x81\x40", 1, 1},
    {"lone 81", "\x81", 1, 1},
    {"double-byte 82 61", "\x82\x61", 1, 1},
    {"double-byte 82 41", "\x82\x41", 1, 1},
    // a letter, not first
    {"1a", "1a", 2, 0},
    {"1 comma a", "1,a", 2, 0},
    {"lead then letter", "\x81\x40\x61", 2, 1},
    // letters only
    {"A", "A", 3, 1},
    {"abc", "abc", 3, 1},
    {"aA", "aA", 3, 1},
    // first a letter, then something else
    {"ab comma", "ab,", 4, 1},
    {"a blank b", "a b", 4, 1},
    {"a 81 40", "a\x81\x40", 4, 1},
    {"a, lone 81 last", "a\x81", 4, 1},
    {"a 81 7F: 7F does not trail", "a\x81\x7F", 4, 1},
    {"a, 81 81 pair", "a\x81\x81", 4, 1},
    // a single-byte letter and a letter as second byte: verified
    {"a 82 61", "a\x82\x61", 5, 1},
    {"a 82 41: mode 5, as mode 4 would accept A{82 61}", "a\x82\x41", 5, 1},
    {"82 61 61: mode 5, as mode 2 would fold the 61 of {82 61}", "\x82\x61\x61", 5, 1},
    {"1a 82 61: mode 5, as mode 2 would fold the 61 of {82 61}", "1a\x82\x61", 5, 0},
    {"31 61 82 61", "\x31\x61\x82\x61", 5, 0},
    {"82 5A then z", "\x82\x5Az", 5, 1},
};
