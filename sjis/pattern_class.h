// Pattern classification: the search mode of a separator or old string,
// decided from the pattern's bytes and the pattern-check setting alone.
#pragma once

#include <cstdint>

// 0: exact bytes, every hit accepted (the pattern cannot begin on a second
//    byte);
// 1: exact bytes, a hit must begin on a character boundary;
// 2, 3, 4: ASCII letters fold, on a character boundary (treated alike);
// 5: as 2..4, and a hit must equal the pattern once both are uppercased by
//    UppercaseSjis, so that double-byte characters match exactly.
using MatchMode = std::int16_t;

// The mode of a pattern of m >= 1 bytes. A non-zero checkType skips the scan:
// mode 1 when the first byte can be a trail byte, else mode 0.
MatchMode ClassifyPattern(const std::uint8_t* pattern, std::uint32_t m, std::int16_t checkType);
