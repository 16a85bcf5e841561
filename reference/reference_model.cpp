// The reference model; see reference_model.h. Written for clarity, not
// speed: every candidate is compared byte by byte, and uppercasing makes a
// fresh copy. A lead byte without a trail byte after it (also in the last
// position) is a character of its own.
#include "reference/reference_model.h"

namespace model {
namespace {

bool IsLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool IsUpper(unsigned char b) {
  return b >= 'A' && b <= 'Z';
}
bool IsLower(unsigned char b) {
  return b >= 'a' && b <= 'z';
}
bool IsLetter(unsigned char b) {
  return IsUpper(b) || IsLower(b);
}

unsigned char Byte(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

unsigned char FoldUpper(unsigned char b) {
  return IsLower(b) ? static_cast<unsigned char>(b - 0x20) : b;
}

bool EqualExact(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool EqualFolded(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(Byte(a, i)) != FoldUpper(Byte(b, i))) return false;
  }
  return true;
}

bool MatchesAt(std::string_view source, std::string_view pattern, std::size_t at,
               std::int16_t mode) {
  if (pattern.size() > source.size() - at) return false;
  const std::string_view candidate = source.substr(at, pattern.size());
  // Byte by byte, not memcmp: in the fuzz targets every memcmp that differs
  // is handed to the fuzzer as a comparison to steer by, and the model's
  // compares say nothing about the library.
  if (mode <= 1) return EqualExact(candidate, pattern);
  if (!EqualFolded(candidate, pattern)) return false;
  return mode != 5 || EqualExact(UppercaseText(candidate), UppercaseText(pattern));
}

}  // namespace

std::size_t CharLength(std::string_view text, std::size_t i) {
  return IsLead(Byte(text, i)) && i + 1 < text.size() && IsTrail(Byte(text, i + 1)) ? 2 : 1;
}

std::string UppercaseText(std::string_view text) {
  std::string upper(text);
  for (std::size_t i = 0; i < upper.size(); i += CharLength(upper, i)) {
    if (CharLength(upper, i) == 1) upper[i] = static_cast<char>(FoldUpper(Byte(upper, i)));
  }
  return upper;
}

std::int16_t Mode(std::string_view pattern, std::int16_t checkType) {
  const unsigned char first = Byte(pattern, 0);
  const std::int16_t firstByteMode = IsTrail(first) ? 1 : 0;
  if (checkType != 0) return firstByteMode;

  bool letter = false;       // a single-byte letter
  bool lead = false;         // a lead byte, with or without its second byte
  bool other = false;        // a character that is no single-byte letter
  bool letterTrail = false;  // a double-byte character whose second byte is a letter
  for (std::size_t i = 0; i < pattern.size(); i += CharLength(pattern, i)) {
    const unsigned char b = Byte(pattern, i);
    if (IsLead(b)) {
      lead = true;
      other = true;
      if (CharLength(pattern, i) == 2 && IsLetter(Byte(pattern, i + 1))) letterTrail = true;
    } else if (IsLetter(b)) {
      letter = true;
    } else {
      other = true;
    }
  }
  if (!letter && !lead) return firstByteMode;
  if (letter && letterTrail) return 5;
  if (!letter) return 1;
  if (!IsLetter(first)) return 2;
  return other ? 4 : 3;
}

std::vector<std::uint32_t> AcceptedMatches(std::string_view source, std::string_view pattern,
                                           std::int16_t mode) {
  std::vector<std::uint32_t> matches;
  std::size_t at = 0;
  while (at < source.size()) {
    if (MatchesAt(source, pattern, at, mode)) {
      matches.push_back(static_cast<std::uint32_t>(at));
      at += pattern.size();
    } else {
      at += mode == 0 ? 1 : CharLength(source, at);
    }
  }
  return matches;
}

std::string Spliced(std::string_view source, std::size_t oldLen,
                    const std::vector<std::uint32_t>& matches, std::string_view newText) {
  std::string out;
  SplicedInto(&out, source, oldLen, matches, newText);
  return out;
}

void SplicedInto(std::string* out, std::string_view source, std::size_t oldLen,
                 std::span<const std::uint32_t> matches, std::string_view newText) {
  out->clear();
  std::size_t copied = 0;
  for (std::uint32_t match : matches) {
    out->append(source.substr(copied, match - copied));
    out->append(newText);
    copied = match + oldLen;
  }
  out->append(source.substr(copied));
}

}  // namespace model
