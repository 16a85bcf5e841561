// What qor grep -w takes for a word character, counted in Shift_JIS
// characters: ASCII letters, digits and the underscore, as grep; half-width
// katakana ｦ..ﾟ (A6..DF); and every double-byte character that is a letter
// of some script (full-width letters and digits, kana, kanji, Greek,
// Cyrillic), as iswalnum holds for them in a Japanese locale. Punctuation
// and symbols separate words: the ideographic space and the symbols of
// rows 1 and 2 (lead byte 81, except the kana marks ヽヾゝゞ, 仝々〆〇, the
// long vowel ー and Å, which belong to words), box drawing (84 9F..84 BE)
// and the NEC special characters (lead byte 87). A lead byte without its
// second byte, 80, A0 and FD..FF are no word characters. On every character
// of JIS X 0208 this is what iswalnum says in glibc's ja_JP.SJIS locale.
#pragma once

#include <cstddef>

namespace qor {

// Whether the character that begins at text[at] (at < length) is a word
// character; a double-byte character is read only when both its bytes lie
// before length.
bool WordCharAt(const char* text, std::size_t length, std::size_t at);

// The offset of the character after the one at `at` (< length): 2 on for a
// lead byte followed by a trail byte, else 1 on.
std::size_t NextChar(const char* text, std::size_t length, std::size_t at);

}  // namespace qor
