// The benchmarks' sources: CSV text generated from a fixed seed, so that the
// in-process figures, the job runner and every peer read the same bytes. A
// corpus is exactly the size asked and valid Shift_JIS to its last byte: the
// last line is padded with ASCII, never cut inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// Ascii: mostly ASCII records with a Japanese word here and there.
// Japanese: mostly double-byte records (names, addresses, notes with the
// ideographic comma, sizes such as Sサイズ), with ASCII ids and dimensions.
// Both carry the traps of Shift_JIS: second bytes 0x5C (表, ソ, 能) and 0x7C
// (ポ), second bytes that are ASCII letters (most katakana), the raw bytes
// 81 41 of 、 across the end of 香 and a following A, and Sフツペ, which
// folds to the bytes of Sサイズ but is another word.
enum class CorpusKind { Ascii, Japanese };

constexpr std::size_t kMiB = std::size_t{1} << 20;

// "ascii" or "japanese".
const char* CorpusName(CorpusKind kind);
// False when the name is neither.
bool ParseCorpusKind(std::string_view name, CorpusKind* kind);

// Exactly size bytes of CSV lines, the same bytes on every run.
std::string MakeCorpus(CorpusKind kind, std::size_t size);

// One 60-byte CSV record of the kind, without its line end.
std::string_view ShortLine(CorpusKind kind);

}  // namespace bench
