// RandomSjisText and CutPattern; see random_text.h. Most draws add one whole
// character or a decoy, so that patterns cut from the text recur in it; the
// runs in any order add the byte chains that no character-by-character
// maker gives.
#include "reference/random_text.h"

#include <string_view>

namespace model {
namespace {

char Choose(Rng& random, std::string_view bytes) {
  return bytes[random.Below(bytes.size())];
}

char AnyOf(Rng& random, unsigned low, unsigned high) {
  return static_cast<char>(low + random.Below(high - low + 1));
}

char Lead(Rng& random) {
  // Mostly a few fixed leads, so that double-byte characters repeat.
  if (random.Below(2) == 0) return Choose(random, "\x81\x82\x95\x9F\xE0\xFC");
  return random.Below(2) == 0 ? AnyOf(random, 0x81, 0x9F) : AnyOf(random, 0xE0, 0xFC);
}

char Trail(Rng& random) {
  switch (random.Below(6)) {
    case 0:
      return Choose(random, "\x5C\x7C\x40\x41\x61\x80\xFC");
    case 1:
      return AnyOf(random, 0x41, 0x5A);
    case 2:
      return AnyOf(random, 0x61, 0x7A);
    case 3:
      return AnyOf(random, 0x80, 0xFC);
    default:
      // Second bytes equal to the ASCII text around them make the decoys.
      return Choose(random,
                    "\x5C\x7C\x40"
                    "aAbBxX");
  }
}

// Lead bytes of both ranges, second bytes that are also ASCII (5C, 7C, 40,
// letters), katakana, and the bytes that are neither (7F, FD, FF).
const char kAnyOrder[] =
    "\x5C\x7C\x40\x41\x61\x42\x62\x5A\x7A\x2C\x31\x81\x82\x9F\xE0\xFC\xA1\xDF\x80\x7F\xFD\xFF";

}  // namespace

std::string RandomSjisText(Rng& random, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    switch (random.Below(14)) {
      case 0:
      case 1:
        text += Choose(random, "aAbBxX");
        break;
      case 2:
        text += AnyOf(random, 0x41, 0x5A);
        text += AnyOf(random, 0x61, 0x7A);
        break;
      case 3:
        text += Choose(random, ",; 1-\x5C\x7C\x40");
        break;
      case 4:
      case 5:
      case 6:
        text += Lead(random);
        text += Trail(random);
        break;
      case 7:
        text += AnyOf(random, 0xA1, 0xDF);
        break;
      case 8:
        // A lead byte that gets no second byte: what follows cannot trail.
        text += Lead(random);
        text += Choose(random, "\x7F\xFD\xFE\xFF ,1");
        break;
      case 9:
        text += Choose(random, "\x7F\xFD\xFE\xFF");
        break;
      case 10:
        // A letter next to a double-byte character whose second byte looks
        // like a letter: the patterns that need the mode 5 verification.
        text += Choose(random, "aAbB");
        text += Choose(random, "\x82\x95");
        text += Choose(random, "aAbB");
        break;
      default:
        for (std::uint32_t n = 1 + random.Below(8); n > 0; --n) {
          text += Choose(random, std::string_view(kAnyOrder, sizeof kAnyOrder - 1));
        }
        break;
    }
  }
  // Cutting may split a pair, and a quarter of the texts end on a lone lead.
  text.resize(length);
  if (length > 0 && random.Below(4) == 0) text.back() = Lead(random);
  return text;
}

std::string CutPattern(Rng& random, const std::string& text) {
  const std::size_t lengths[] = {1, 1, 2, 2, 3, 4, 1 + random.Below(8), text.size()};
  std::size_t length = lengths[random.Below(8)];
  if (length > text.size()) length = text.size();
  std::string pattern = text.substr(random.Below(text.size() - length + 1), length);
  if (random.Below(3) == 0) {
    for (char& c : pattern) {
      const auto b = static_cast<unsigned char>(c);
      const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
      if (letter) c = static_cast<char>(b ^ 0x20);
    }
  }
  return pattern;
}

}  // namespace model
