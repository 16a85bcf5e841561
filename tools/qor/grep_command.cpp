// qor grep; see grep_command.h. An input is read in big blocks of whole
// lines. In each block the patterns' bytes are searched for across lines;
// the lines between two hits are passed over in bulk (counted only when
// line numbers are shown, split only for -v and context). Where only
// whether a line matches counts (one pattern, no -w, -x, -o or colour), a
// run of lines with hits is decided with one count of the library's matches
// over the run (DecideRun). Otherwise a line with a hit is asked of the
// library itself: one call gives the first accepted match at or after a
// place, and a call from just after a match (or, for -w, from the next
// character) gives the next, as the library's own scan would, since its
// count of characters starts afresh after every match. A line never needs a
// call for a pattern whose bytes it does not hold. A line ends at LF; a CR
// before it belongs to the end, not to the text.
#include "tools/qor/grep_command.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "plugin/call_status.h"
#include "tools/qor/byte_count.h"
#include "tools/qor/chunk_workers.h"
#include "tools/qor/display_conversion.h"
#include "tools/qor/encoding_hint.h"
#include "tools/qor/grep_search.h"
#include "tools/qor/grep_word.h"
#include "tools/qor/input_reader.h"
#include "tools/qor/output_writer.h"
#include "tools/qor/pattern_argument.h"
#include "tools/qor/quoting.h"
#include "tools/qor/string_commands.h"

namespace qor {
namespace {

using host::TextOf;

// Exact matching for every call of the run unless -i is given.
constexpr std::int32_t kExactForEveryCall = 2;

// grep's default colours (its GREP_COLORS ms, fn, ln and se), each opened
// and closed as grep writes them.
constexpr std::string_view kMatchColor = "\33[01;31m\33[K";
constexpr std::string_view kNameColor = "\33[35m\33[K";
constexpr std::string_view kNumberColor = "\33[32m\33[K";
constexpr std::string_view kSeparatorColor = "\33[36m\33[K";
constexpr std::string_view kColorEnd = "\33[m\33[K";

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Pattern {
  std::string bytes;
  HostString* string = nullptr;  // null for the empty pattern
  HitSearch search;              // non-empty patterns only
};

// A line of a run (see ScanRun) that holds a hit.
struct RunLine {
  const char* begin;
  const char* end;   // past its LF, if it has one
  std::size_t hits;  // at every offset, overlapping ones too
  bool matches;
};

// One run: fixed once the patterns are host strings, except what moves.
struct Grep {
  const Options* options = nullptr;
  host::LeanMethods methods;
  host::ReusableSource source;  // aimed at each piece of a line asked about
  OutputWriter out;
  std::vector<Pattern> patterns;
  bool everyLineCandidate = false;  // an empty pattern: no byte search filters
  bool withNames = false;
  bool context = false;  // -A, -B or -C given: groups of lines parted by "--"
  std::uint64_t after = 0;
  std::uint64_t before = 0;
  std::uint64_t maxCount = UINT64_MAX;
  bool lineNumbersKept = false;  // -n: lines passed over are counted
  bool linesOneByOne = false;    // -v or context: lines passed over are each handled
  bool runsDecided = false;      // lines with hits are decided many at a time (ScanRun)
  std::size_t workers = 1;       // -j: chunks of lines scanned at once (chunk_workers.h)
  Progress* progress = nullptr;  // --progress; null without it
  // Moving.
  bool failed = false;            // an error was reported: exit status 2
  bool anySelected = false;       // a line was selected, in any input
  bool anyGroup = false;          // a group of lines was printed (for "--")
  bool searchesTuned = false;     // the searches know the rare bytes of the text (TuneSearches)
  std::string libraryError;       // why the library could not answer; stops the run
  std::vector<RunLine> runLines;  // the lines of the run being decided (ScanRun)

  Grep() = default;
  Grep(const Grep&) = delete;
  Grep& operator=(const Grep&) = delete;
  ~Grep() {
    for (Pattern& p : patterns) {
      if (p.string != nullptr) host::FreeString(p.string);
    }
    host::ReleaseSource(&source);
  }
};

void Report(const std::string& message) {
  std::fprintf(stderr, "qor grep: %s\n", message.c_str());
}

// Whether the call just made gave an answer; if not, libraryError says why.
bool Answered(Grep* g, std::int32_t status) {
  if (status == kStatusOk || status == kStatusSourceEmpty) return true;
  g->libraryError = status == kStatusOutOfMemory
                        ? "the library ran out of memory"
                        : "the library reported status " + std::to_string(status);
  return false;
}

// A piece of text judged: [begin, begin + length) matched.
struct Span {
  std::size_t begin = 0;
  std::size_t length = 0;
};

// The first match of a non-empty pattern that the library accepts in
// line[from, ...), counting characters from `from`; false when there is
// none, or when the library failed (libraryError set).
bool FirstAccepted(Grep* g, std::string_view line, const Pattern& p, std::size_t from,
                   std::size_t* at) {
  const std::size_t rest = line.size() - from;
  if (rest < p.bytes.size()) return false;
  host::AimSource(&g->source, line.data() + from, static_cast<std::uint32_t>(rest));
  HostString* first = g->methods.nthField(g->source.string, p.string, 1);
  const std::int32_t status = g->methods.strError();
  const std::size_t firstLength = TextOf(first).size();
  host::ReleaseResult(first);
  if (!Answered(g, status)) return false;
  // Field 1 runs up to the first match; it is the whole text when there is
  // none.
  if (firstLength >= rest) return false;
  *at = from + firstLength;
  return true;
}

// Whether the characters on both sides of line[begin, end) are no word
// characters. The character before is found by walking from the line's
// start, where characters are counted from.
bool WholeWord(std::string_view line, std::size_t begin, std::size_t end) {
  const char* text = line.data();
  const std::size_t n = line.size();
  if (end < n && WordCharAt(text, n, end)) return false;
  std::size_t walk = 0;
  std::size_t previous = kNone;
  while (walk < begin) {
    previous = walk;
    walk = NextChar(text, n, walk);
  }
  return previous == kNone || !WordCharAt(text, n, previous);
}

// The empty pattern under -w: a place between two characters (or an end)
// with no word character on either side.
bool EmptyWholeWord(std::string_view line) {
  bool wordBefore = false;
  for (std::size_t at = 0; at < line.size(); at = NextChar(line.data(), line.size(), at)) {
    const bool word = WordCharAt(line.data(), line.size(), at);
    if (!wordBefore && !word) return true;
    wordBefore = word;
  }
  return !wordBefore;
}

// The first match of p in line[from, ...) that -w and -x let count.
bool NextMatch(Grep* g, std::string_view line, const Pattern& p, std::size_t from,
               std::size_t* at) {
  const Options& o = *g->options;
  const std::size_t m = p.bytes.size();
  if (o.lineRegexp) {
    // A match as long as the line can only begin at its start.
    if (from != 0 || line.size() != m) return false;
    if (m == 0) return *at = 0, true;
    return FirstAccepted(g, line, p, 0, at);
  }
  if (m == 0) {
    if (o.wordRegexp && !EmptyWholeWord(line)) return false;
    *at = from;
    return true;
  }
  while (FirstAccepted(g, line, p, from, at)) {
    if (!o.wordRegexp || WholeWord(line, *at, *at + m)) return true;
    // As grep, a later match may begin inside this one: go on from the
    // next character.
    from = NextChar(line.data(), line.size(), *at);
  }
  return false;
}

// Whether pattern k may be in the line at all: its next hit in the block
// lies before the line's end (or nothing filters).
struct HitCache {
  std::vector<const char*> next;  // per pattern: its next hit in the block, or blockEnd
  const char* blockEnd = nullptr;
};

bool MayHold(const Grep& g, const HitCache* hits, std::size_t k, const char* lineEnd) {
  return g.everyLineCandidate || hits == nullptr || hits->next[k] < lineEnd;
}

// Whether any pattern matches in the line.
bool LineMatches(Grep* g, std::string_view line, const HitCache* hits, const char* lineEnd) {
  for (std::size_t k = 0; k < g->patterns.size(); ++k) {
    if (!MayHold(*g, hits, k, lineEnd)) continue;
    std::size_t at = 0;
    if (NextMatch(g, line, g->patterns[k], 0, &at)) return true;
    if (!g->libraryError.empty()) return false;
  }
  return false;
}

// The matches printed by -o and coloured by --color: from left to right,
// at each place the longest of the patterns' matches there, never
// overlapping, empty ones left out.
std::vector<Span> MatchesIn(Grep* g, std::string_view line) {
  std::vector<Span> spans;
  std::vector<std::size_t> found(g->patterns.size(), kNone);  // each pattern's next match
  std::size_t from = 0;
  for (;;) {
    Span best{kNone, 0};
    for (std::size_t k = 0; k < g->patterns.size(); ++k) {
      const Pattern& p = g->patterns[k];
      if (p.bytes.empty()) continue;
      if (found[k] == kNone || found[k] < from) {
        std::size_t at = 0;
        found[k] = NextMatch(g, line, p, from, &at) ? at : line.size() + 1;
        if (!g->libraryError.empty()) return spans;
      }
      if (found[k] > line.size()) continue;
      if (found[k] < best.begin || (found[k] == best.begin && p.bytes.size() > best.length)) {
        best = {found[k], p.bytes.size()};
      }
    }
    if (best.begin == kNone) return spans;
    spans.push_back(best);
    from = best.begin + best.length;
  }
}

// Spans grown to whole characters, as the line's characters count from its
// start (a match may end on a lead byte), and merged where they then meet.
std::vector<Span> WholeCharacters(std::string_view line, const std::vector<Span>& spans) {
  std::vector<Span> grown;
  std::size_t walk = 0;
  std::size_t charStart = 0;
  for (const Span& s : spans) {
    while (walk <= s.begin && walk < line.size()) {
      charStart = walk;
      walk = NextChar(line.data(), line.size(), walk);
    }
    const std::size_t begin = std::min(charStart, s.begin);
    std::size_t end = s.begin + s.length;
    while (walk < end) walk = NextChar(line.data(), line.size(), walk);
    end = std::max(end, walk);
    if (!grown.empty() && begin < grown.back().begin + grown.back().length) {
      grown.back().length = end - grown.back().begin;
    } else {
      grown.push_back({begin, end - begin});
    }
  }
  return grown;
}

bool PutColored(Grep* g, std::string_view color, std::string_view text) {
  if (!g->options->color) return Put(&g->out, text);
  return Put(&g->out, color) && Put(&g->out, text) && Put(&g->out, kColorEnd);
}

bool PutNumber(Grep* g, std::uint64_t value) {
  if (g->out.putNumber != nullptr) {
    if (!g->options->color) return g->out.putNumber(&g->out, value);
    return Put(&g->out, kNumberColor) && g->out.putNumber(&g->out, value) &&
           Put(&g->out, kColorEnd);
  }
  char digits[24];
  const auto converted = std::to_chars(digits, digits + sizeof digits, value);
  return PutColored(g, kNumberColor,
                    std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
}

// What leads a printed line: the name and the number, each followed by
// `separator` (':' selected, '-' context), or a NUL after the name for -Z.
bool PutHead(Grep* g, const std::string& name, std::uint64_t lineNumber, char separator) {
  const Options& o = *g->options;
  const std::string_view sep(&separator, 1);
  bool ok = true;
  if (g->withNames) {
    ok = PutColored(g, kNameColor, name);
    ok = ok && (o.nullAfterName ? Put(&g->out, std::string_view("\0", 1))
                                : PutColored(g, kSeparatorColor, sep));
  }
  if (o.lineNumbers) ok = ok && PutNumber(g, lineNumber) && PutColored(g, kSeparatorColor, sep);
  return ok;
}

// The state of one input.
struct Scan {
  std::string name;              // as it appears in output
  std::uint64_t lineNumber = 0;  // of the last line handed on (counted when needed)
  std::uint64_t selected = 0;
  std::uint64_t lastPrinted = 0;        // number of the last line printed, 0 for none
  std::uint64_t afterLeft = 0;          // lines of trailing context still to print
  bool draining = false;                // -m reached: only trailing context is left
  bool done = false;                    // nothing more is read of this input
  std::deque<std::string> beforeLines;  // for -B: the last lines not printed, with their ends
  // -m in a chunk of the input (chunk_workers.h): where the output stands
  // after each line selected, so that it can be cut after the last line
  // that -m lets through; null otherwise.
  std::vector<std::uint64_t>* selectionEnds = nullptr;
};

enum class Step { Go, Stop };  // Stop: a write failed or the library could not answer

// Prints one whole line: its head, its text (matches coloured when the line
// matches and colour is on) and its end.
// Before a line is printed: "--" when context is shown and the line does
// not follow the last one printed (in this input or before it).
bool StartLine(Grep* g, Scan* scan, std::uint64_t lineNumber) {
  const bool apart = scan->lastPrinted == 0 || lineNumber > scan->lastPrinted + 1;
  const bool ok = !g->context || !g->anyGroup || !apart ||
                  (PutColored(g, kSeparatorColor, "--") && Put(&g->out, "\n"));
  g->anyGroup = true;
  scan->lastPrinted = lineNumber;
  return ok;
}

bool PrintLine(Grep* g, Scan* scan, std::string_view text, std::string_view end,
               std::uint64_t lineNumber, char separator, bool matching) {
  if (!StartLine(g, scan, lineNumber)) return false;
  // With -o a line of context prints nothing, but it joins the groups
  // parted by "--", as grep's.
  if (g->options->onlyMatching) return true;
  bool ok = PutHead(g, scan->name, lineNumber, separator);
  if (g->options->color && matching) {
    std::size_t done = 0;
    for (const Span& s : WholeCharacters(text, MatchesIn(g, text))) {
      ok = ok && Put(&g->out, text.substr(done, s.begin - done)) &&
           PutColored(g, kMatchColor, text.substr(s.begin, s.length));
      done = s.begin + s.length;
    }
    if (!g->libraryError.empty()) return false;
    ok = ok && Put(&g->out, text.substr(done));
  } else {
    ok = ok && Put(&g->out, text);
  }
  return ok && Put(&g->out, end.empty() ? std::string_view("\n") : end) && EndLine(&g->out);
}

// -o: each match of a selected line on a line of its own.
bool PrintMatches(Grep* g, Scan* scan, std::string_view text, std::uint64_t lineNumber) {
  bool ok = StartLine(g, scan, lineNumber);
  if (g->options->invert) return ok;  // a line selected by -v holds no match
  for (const Span& s : MatchesIn(g, text)) {
    ok = ok && PutHead(g, scan->name, lineNumber, ':') &&
         PutColored(g, kMatchColor, text.substr(s.begin, s.length)) && Put(&g->out, "\n") &&
         EndLine(&g->out);
  }
  return ok && g->libraryError.empty();
}

// The lines held back for -B, printed before a selected line.
bool PrintBefore(Grep* g, Scan* scan, std::uint64_t lineNumber) {
  std::uint64_t number = lineNumber - scan->beforeLines.size();
  bool ok = true;
  for (const std::string& held : scan->beforeLines) {
    const std::string_view line = held;
    std::size_t textEnd = line.size();
    if (textEnd > 0 && line[textEnd - 1] == '\n') --textEnd;
    if (textEnd > 0 && textEnd < line.size() && line[textEnd - 1] == '\r') --textEnd;
    // A line held back matches when it is not selected under -v.
    ok = ok && PrintLine(g, scan, line.substr(0, textEnd), line.substr(textEnd), number++, '-',
                         g->options->invert);
  }
  scan->beforeLines.clear();
  return ok;
}

// The bytes an output has taken: those written to its file and those
// still in its buffer.
std::uint64_t WrittenSoFar(const OutputWriter& out) {
  const off_t written = lseek(out.fd, 0, SEEK_CUR);
  return (written > 0 ? static_cast<std::uint64_t>(written) : 0) + out.used;
}

// One line, once it is known whether it matches.
Step Judged(Grep* g, Scan* scan, std::string_view text, std::string_view end, bool matches) {
  const Options& o = *g->options;
  const bool selected = matches != o.invert;
  const std::uint64_t number = scan->lineNumber;
  if (scan->draining) {
    // After the last line -m lets through come its lines of trailing
    // context, selected or not, as grep prints them.
    if (scan->afterLeft == 0) {
      scan->done = true;
      return Step::Go;
    }
    --scan->afterLeft;
    return PrintLine(g, scan, text, end, number, '-', matches) ? Step::Go : Step::Stop;
  }
  if (!selected) {
    if (scan->afterLeft > 0) {
      --scan->afterLeft;
      return PrintLine(g, scan, text, end, number, '-', matches) ? Step::Go : Step::Stop;
    }
    if (g->before > 0) {
      if (scan->beforeLines.size() == g->before) scan->beforeLines.pop_front();
      scan->beforeLines.emplace_back(text.data(), text.size() + end.size());
    }
    return Step::Go;
  }
  ++scan->selected;
  g->anySelected = true;
  if (scan->selected >= g->maxCount) {
    scan->draining = true;
    if (g->after == 0) scan->done = true;
  }
  if (o.quiet || o.listFiles != 0) {
    scan->done = true;
    return Step::Go;
  }
  if (o.countOnly) return Step::Go;
  const bool ok = PrintBefore(g, scan, number) &&
                  (o.onlyMatching ? PrintMatches(g, scan, text, number)
                                  : PrintLine(g, scan, text, end, number, ':', matches));
  scan->afterLeft = g->after;
  if (scan->selectionEnds != nullptr) scan->selectionEnds->push_back(WrittenSoFar(g->out));
  return ok ? Step::Go : Step::Stop;
}

// One whole line [begin, end) of the block, its LF included when it has one.
// known: 1 it matches, 0 it does not, -1 ask (each pattern whose next hit,
// by hits, lies in the line; every pattern when hits is null).
Step OneLine(Grep* g, Scan* scan, const char* begin, const char* end, const HitCache* hits,
             int known) {
  ++scan->lineNumber;
  std::size_t textLength = static_cast<std::size_t>(end - begin);
  if (textLength > 0 && begin[textLength - 1] == '\n') {
    --textLength;
    if (textLength > 0 && begin[textLength - 1] == '\r') --textLength;
  }
  const std::string_view text(begin, textLength);
  const std::string_view lineEnd(begin + textLength,
                                 static_cast<std::size_t>(end - begin) - textLength);
  bool matches = known == 1;
  if (known < 0) {
    matches = LineMatches(g, text, hits, end);
    if (!g->libraryError.empty()) return Step::Stop;
  }
  return Judged(g, scan, text, lineEnd, matches);
}

// Lines [begin, end) that hold no hit: counted, or each handled when -v or
// context needs them.
Step PassOver(Grep* g, Scan* scan, const char* begin, const char* end) {
  if (begin == end) return Step::Go;
  if (!g->linesOneByOne && !scan->draining) {
    if (g->lineNumbersKept) {
      scan->lineNumber += CountByte(begin, static_cast<std::size_t>(end - begin), '\n');
      if (end[-1] != '\n') ++scan->lineNumber;
    }
    return Step::Go;
  }
  while (begin < end && !scan->done) {
    const void* lf = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    if (OneLine(g, scan, begin, lineEnd, nullptr, 0) == Step::Stop) return Step::Stop;
    begin = lineEnd;
  }
  return Step::Go;
}

// The first hit of any pattern at or after `from` in the block, or its end.
const char* NextCandidate(Grep* g, HitCache* hits, const char* from) {
  const char* first = hits->blockEnd;
  for (std::size_t k = 0; k < g->patterns.size(); ++k) {
    const char*& next = hits->next[k];
    if (next == nullptr || next < from) {
      const auto length = static_cast<std::size_t>(hits->blockEnd - from);
      next = from + FindHit(g->patterns[k].search, from, length);
    }
    first = std::min(first, next);
  }
  return first;
}

// Decides lines[first, last) by counting the accepted matches in the
// stretch from the first's start to the last's end with one call. A match
// is a hit, so a line holds no more matches than hits, and the lines
// between them hold neither. A count equal to the number of hits therefore
// says that every hit is a match and every line is selected, a count of 0
// that none is; any other count splits the range in two, down to single
// lines, whose count is their answer. The library sees the same characters
// as line by line: an LF or CR is never the second byte of a character, so
// every line starts on a character boundary of the stretch, and no pattern
// holding an LF or CR is run this way, so no match reaches into a line end.
bool DecideRun(Grep* g, const Pattern& p, std::vector<RunLine>* lines, std::size_t first,
               std::size_t last) {
  const char* begin = (*lines)[first].begin;
  const std::size_t length = static_cast<std::size_t>((*lines)[last - 1].end - begin);
  host::AimSource(&g->source, begin, static_cast<std::uint32_t>(length));
  const auto fields =
      static_cast<std::uint32_t>(g->methods.countFields(g->source.string, p.string));
  const std::int32_t status = g->methods.strError();
  if (!Answered(g, status)) return false;
  const std::size_t matches = fields > 0 ? fields - 1 : 0;
  std::size_t hits = 0;
  for (std::size_t k = first; k < last; ++k) hits += (*lines)[k].hits;
  if (matches == 0 || matches == hits || last - first == 1) {
    for (std::size_t k = first; k < last; ++k) (*lines)[k].matches = matches != 0;
    return true;
  }
  const std::size_t middle = first + (last - first) / 2;
  return DecideRun(g, p, lines, first, middle) && DecideRun(g, p, lines, middle, last);
}

// Whether the selected lines of a run can go out as they are, in one piece:
// nothing leads them, every one is printed, and none needs counting.
bool PrintsLinesBare(const Grep& g) {
  const Options& o = *g.options;
  return !g.withNames && !o.lineNumbers && !o.invert && !g.context && !o.countOnly && !o.quiet &&
         o.listFiles == 0 && g.maxCount == UINT64_MAX;
}

// Writes bytes[begin, end) of whole selected lines; grep ends every line it
// prints, the last one of an input included.
bool PutLines(Grep* g, const char* begin, const char* end) {
  const std::string_view lines(begin, static_cast<std::size_t>(end - begin));
  return Put(&g->out, lines) && (lines.back() == '\n' || Put(&g->out, "\n")) && EndLine(&g->out);
}

// The selected lines of a run, written as they are, neighbours in one piece.
Step PutBare(Grep* g, const std::vector<RunLine>& lines) {
  const char* begin = nullptr;  // of the selected lines not written yet
  const char* end = nullptr;
  for (const RunLine& line : lines) {
    if (!line.matches) continue;
    g->anySelected = true;
    if (line.begin != end) {
      if (begin != nullptr && !PutLines(g, begin, end)) return Step::Stop;
      begin = line.begin;
    }
    end = line.end;
  }
  return begin == nullptr || PutLines(g, begin, end) ? Step::Go : Step::Stop;
}

// From the line that holds the hit at `hit` on: the lines with hits, with
// the lines without one between them, decided together (DecideRun) and then
// handed on in order. Gives where the next run begins.
Step ScanRun(Grep* g, Scan* scan, const char* lineStart, const char* hit, const char* end,
             const char** next) {
  constexpr std::size_t kMostLines = 4096;  // bounds the run and the recount when it splits
  const Pattern& p = g->patterns[0];
  std::vector<RunLine>& lines = g->runLines;
  lines.clear();
  const char* runEnd = lineStart;
  while (lines.size() < kMostLines) {
    const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
    const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    std::size_t hits = 0;
    const char* following = hit;
    while (following < lineEnd) {
      ++hits;
      const char* after = following + 1;
      following = after + FindHit(p.search, after, static_cast<std::size_t>(end - after));
    }
    lines.push_back({lineStart, lineEnd, hits, false});
    runEnd = lineEnd;
    if (following == end) break;
    const void* lfBefore = memrchr(lineEnd, '\n', static_cast<std::size_t>(following - lineEnd));
    lineStart = lfBefore != nullptr ? static_cast<const char*>(lfBefore) + 1 : lineEnd;
    hit = following;
  }
  *next = runEnd;
  if (!DecideRun(g, p, &lines, 0, lines.size())) return Step::Stop;
  if (PrintsLinesBare(*g)) return PutBare(g, lines);
  const char* at = lines.front().begin;
  for (const RunLine& line : lines) {
    if (PassOver(g, scan, at, line.begin) == Step::Stop) return Step::Stop;
    if (scan->done) return Step::Go;
    if (OneLine(g, scan, line.begin, line.end, nullptr, line.matches ? 1 : 0) == Step::Stop) {
      return Step::Stop;
    }
    if (scan->done) return Step::Go;
    at = line.end;
  }
  return Step::Go;
}

// A block of whole lines (the last one may lack its LF at the input's end).
Step ScanBlock(Grep* g, Scan* scan, const char* begin, const char* end) {
  if (g->everyLineCandidate) {
    while (begin < end && !scan->done) {
      const void* lf = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
      const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
      if (OneLine(g, scan, begin, lineEnd, nullptr, -1) == Step::Stop) return Step::Stop;
      begin = lineEnd;
    }
    return Step::Go;
  }
  HitCache hits;
  hits.blockEnd = end;
  // Null: not looked for yet.
  hits.next.assign(g->patterns.size(), nullptr);
  const char* p = begin;
  while (p < end && !scan->done) {
    const char* hit = NextCandidate(g, &hits, p);
    if (hit == end) return PassOver(g, scan, p, end);
    const void* lfBefore = memrchr(p, '\n', static_cast<std::size_t>(hit - p));
    const char* lineStart = lfBefore != nullptr ? static_cast<const char*>(lfBefore) + 1 : p;
    if (PassOver(g, scan, p, lineStart) == Step::Stop) return Step::Stop;
    if (scan->done) break;
    if (g->runsDecided && static_cast<std::uint64_t>(end - begin) <= kMaxSourceLength) {
      if (ScanRun(g, scan, lineStart, hit, end, &p) == Step::Stop) return Step::Stop;
      continue;
    }
    const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
    const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    if (OneLine(g, scan, lineStart, lineEnd, &hits, -1) == Step::Stop) return Step::Stop;
    p = lineEnd;
  }
  return Step::Go;
}

// Reads an input in blocks of whole lines. buffer[0] is the spare byte in
// front of the text that a host string keeps for its host.
struct BlockReader {
  int fd = -1;
  std::size_t chunk = kReadChunk;
  std::vector<char> buffer;
  std::size_t start = 1;   // the first byte not yet handed out
  std::size_t filled = 1;  // the end of the bytes read
  bool atEnd = false;
  std::size_t reads = 0;
};

enum class Read { Block, End, Error };

Read NextBlock(BlockReader* r, const char** begin, const char** end, std::string* error) {
  constexpr std::uint64_t kLineRoom = kMaxSourceLength + 2;  // a line's text and a CRLF
  if (r->buffer.empty()) {
    try {
      r->buffer.resize(1 + r->chunk);
    } catch (const std::exception&) {
      *error = "not enough memory for the read buffer";
      return Read::Error;
    }
  }
  for (;;) {
    char* base = r->buffer.data();
    const std::size_t pending = r->filled - r->start;
    if (pending > 0) {
      const void* lf = memrchr(base + r->start, '\n', pending);
      if (lf != nullptr || r->atEnd) {
        *begin = base + r->start;
        *end = lf != nullptr && !r->atEnd ? static_cast<const char*>(lf) + 1 : base + r->filled;
        r->start = static_cast<std::size_t>(*end - base);
        return Read::Block;
      }
    }
    if (r->atEnd) return Read::End;
    if (static_cast<std::uint64_t>(pending) >= kLineRoom) {
      *error = "a line longer than " + std::to_string(kMaxSourceLength) +
               " bytes, the most a host string holds";
      return Read::Error;
    }
    // Handed-out lines make room; the buffer grows only for a line longer
    // than it.
    if (r->start > 1) {
      std::memmove(base + 1, base + r->start, pending);
      r->start = 1;
      r->filled = 1 + pending;
    }
    if (r->buffer.size() - r->filled < r->chunk) {
      const std::uint64_t grown = std::max<std::uint64_t>(
          2 * static_cast<std::uint64_t>(r->buffer.size()), r->filled + r->chunk);
      try {
        r->buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(grown, 1 + kLineRoom)));
      } catch (const std::exception&) {
        *error = "not enough memory for a line of " + std::to_string(pending) + " bytes";
        return Read::Error;
      }
    }
    ssize_t got = 0;
    do {
      got = read(r->fd, r->buffer.data() + r->filled, r->buffer.size() - r->filled);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      *error = std::strerror(errno);
      return Read::Error;
    }
    if (got == 0) r->atEnd = true;
    ++r->reads;
    r->filled += static_cast<std::size_t>(got);
  }
}

// Each pattern's search looks first for the byte of it that is rarest in
// the first block read, once for the run.
void TuneSearches(Grep* g, std::string_view block) {
  g->searchesTuned = true;
  std::uint64_t counts[256] = {};
  CountBytes(block.substr(0, kFileReadChunk), counts);
  for (Pattern& p : g->patterns) {
    if (!p.bytes.empty()) p.search = MakeHitSearch(p.bytes, g->options->ignoreCase, counts);
  }
}

bool PutName(Grep* g, const std::string& name, std::string_view after) {
  return PutColored(g, kNameColor, name) && Put(&g->out, after) && EndLine(&g->out);
}

// The lines of an input, block by block, on one core. False when the run
// must stop.
bool ScanBlocks(Grep* g, Scan* scanned, const Input& input, const OpenedInput& opened,
                const std::string& quoted) {
  const Options& o = *g->options;
  Scan& scan = *scanned;
  BlockReader reader;
  reader.fd = opened.fd;
  reader.chunk = opened.regular ? kFileReadChunk : kReadChunk;
  std::string error;
  const char* begin = nullptr;
  const char* end = nullptr;
  while (!scan.done) {
    const Read read = NextBlock(&reader, &begin, &end, &error);
    if (read == Read::End) break;
    if (read == Read::Error) {
      if (!o.noMessages) Report(quoted + ": " + error);
      g->failed = true;
      break;
    }
    if (reader.reads == 1 && begin == reader.buffer.data() + 1 &&
        LooksLikeUtf8(std::string_view(
            begin, std::min<std::size_t>(static_cast<std::size_t>(end - begin), kReadChunk)))) {
      Report(Utf8Warning(quoted, input.standardInput));
    }
    if (g->progress != nullptr) g->progress->Advance(static_cast<std::uint64_t>(end - begin));
    if (!g->searchesTuned)
      TuneSearches(g, std::string_view(begin, static_cast<std::size_t>(end - begin)));
    if (ScanBlock(g, &scan, begin, end) == Step::Stop) {
      if (!g->libraryError.empty()) {
        const std::string where =
            g->lineNumbersKept ? "line " + std::to_string(scan.lineNumber) + ": " : "";
        Report(quoted + ": " + where + g->libraryError);
        g->failed = true;
      }
      return false;
    }
    if (o.quiet && g->anySelected) return false;
  }
  return true;
}

// Whether an input's lines may be cut into chunks: context needs the lines
// on both sides of a chunk's edge and the "--" between groups, and output
// converted for a terminal, or written line by line, is written as it
// comes. (-m takes the lines selected before a chunk from the chunks
// before it: see ScanChunks.)
bool InChunks(const Grep& g) {
  return !g.context && g.out.display == nullptr && !g.out.lineBuffered;
}

// The lines of an input on many cores (chunk_workers.h): each chunk scanned
// by a worker as ScanBlocks scans one block, its line numbers counted from
// the lines before it, and the lines it selected added up in input order.
bool ScanChunks(Grep* g, Scan* scan, const Input& input, const OpenedInput& opened,
                const std::string& quoted) {
  const Options& o = *g->options;
  ChunkPlan plan;
  plan.workers = g->workers;
  plan.chunkBytes = ChunkBytes(g->workers);
  plan.countLines = g->lineNumbersKept;
  // -m cuts a chunk's output once the lines before it are known.
  plan.outputAsItComes = g->maxCount == UINT64_MAX;
  // The lines a chunk passes over are counted on the way; -m cuts held
  // output at offsets, which numbers written later would move.
  plan.linesAfter = plan.countLines && plan.outputAsItComes;
  plan.progress = g->progress;
  // The searches are tuned once, in qor, for every worker.
  if (!g->searchesTuned) plan.beforeFirst = [g](std::string_view first) { TuneSearches(g, first); };
  const ChunkWork work = [&](const Chunk& chunk, ChunkSummary* summary) {
    const char* begin = chunk.bytes->data() + 1;
    const char* end = begin + chunk.length;
    Scan local = *scan;
    local.lineNumber = chunk.linesBefore;
    local.selected = 0;
    const bool failedBefore = g->failed;
    const bool anyBefore = g->anySelected;
    g->failed = false;
    g->anySelected = false;
    if (chunk.index == 0 &&
        LooksLikeUtf8(std::string_view(begin, std::min(chunk.length, kReadChunk)))) {
      Report(Utf8Warning(quoted, input.standardInput));
    }
    if (!g->searchesTuned) TuneSearches(g, std::string_view(begin, chunk.length));
    std::vector<std::uint64_t> ends;
    if (g->maxCount != UINT64_MAX) local.selectionEnds = &ends;
    if (ScanBlock(g, &local, begin, end) == Step::Stop) {
      if (!g->libraryError.empty()) {
        const std::uint64_t before = chunk.waitLinesBefore ? chunk.waitLinesBefore() : 0;
        const std::string where =
            g->lineNumbersKept ? "line " + std::to_string(before + local.lineNumber) + ": " : "";
        Report(quoted + ": " + where + g->libraryError);
        g->failed = true;
      }
      summary->stopRun = true;
    } else if (!local.done) {
      // Every line of the chunk was passed over, and counted with -n.
      summary->lines = local.lineNumber - chunk.linesBefore;
      summary->linesCounted = g->lineNumbersKept;
    }
    if (g->maxCount != UINT64_MAX) {
      // -m: the lines selected before this chunk leave room for so many
      // more; the output is cut after the last of them.
      const std::uint64_t before = chunk.passSelected(local.selected);
      const std::uint64_t room = before >= g->maxCount ? 0 : g->maxCount - before;
      if (local.selected > room) {
        if (Flush(&g->out)) {
          const std::uint64_t keep = room == 0 ? 0
                                     : room <= ends.size()
                                         ? ends[static_cast<std::size_t>(room - 1)]
                                         : WrittenSoFar(g->out);
          lseek(g->out.fd, static_cast<off_t>(keep), SEEK_SET);
        }
        local.selected = room;
        g->anySelected = room > 0;
      }
      if (before + local.selected >= g->maxCount) summary->stopInput = true;
    }
    // -q, -l and -L need no more of the input once a line is selected.
    if ((o.quiet && g->anySelected) || (o.listFiles != 0 && local.selected > 0)) {
      summary->stopInput = true;
    }
    summary->selected = local.selected;
    summary->anySelected = g->anySelected;
    summary->failure = g->failed ? 1 : 0;
    summary->writeError = g->out.error;
    g->failed = failedBefore;
    g->anySelected = anyBefore;
  };
  bool keepGoing = true;
  const ChunkMerge merge = [&](const ChunkSummary& summary) {
    scan->selected += summary.selected;
    if (summary.anySelected) g->anySelected = true;
    if (summary.failure != 0) g->failed = true;
    if (summary.stopRun || (o.quiet && g->anySelected)) keepGoing = false;
    // -l and -L need no more of an input once a line is selected, nor -m
    // once its lines are.
    return keepGoing && (o.listFiles == 0 || scan->selected == 0) && scan->selected < g->maxCount;
  };
  std::string error;
  switch (RunInChunks(opened.fd, plan, &g->out, work, merge, &error)) {
    case ChunksEnd::Done:
      return keepGoing;
    case ChunksEnd::ReadError:
      if (!o.noMessages) Report(quoted + ": " + error);
      g->failed = true;
      return keepGoing;
    case ChunksEnd::WriteError:
      return false;
    case ChunksEnd::WorkerFailed:
      Report(quoted + ": " + error);
      g->failed = true;
      return false;
  }
  return false;
}

// One opened input read to its end (or as far as its lines are wanted).
// False when the run must stop.
bool ScanInput(Grep* g, const Input& input, const OpenedInput& opened) {
  const Options& o = *g->options;
  // Standard input is "(standard input)" in messages too, as grep names it.
  const std::string quoted = input.standardInput ? "(standard input)" : QuoteName(input.name);
  Scan scan;
  scan.name = input.standardInput ? "(standard input)" : input.name;
  for (char c : scan.name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      scan.name = QuoteName(scan.name);
      break;
    }
  }
  scan.name = NameInDisplay(g->out, scan.name);
  const bool keepGoing = g->workers > 1 && InChunks(*g)
                             ? ScanChunks(g, &scan, input, opened, quoted)
                             : ScanBlocks(g, &scan, input, opened, quoted);
  if (!keepGoing) return false;
  bool ok = true;
  const std::string_view afterName = o.nullAfterName ? std::string_view("\0", 1) : "\n";
  if (o.listFiles == 1 && scan.selected > 0) ok = PutName(g, scan.name, afterName);
  if (o.listFiles == 2 && scan.selected == 0) ok = PutName(g, scan.name, afterName);
  if (o.countOnly && o.listFiles == 0 && !o.quiet) {
    if (g->withNames) {
      ok = ok && PutColored(g, kNameColor, scan.name) &&
           (o.nullAfterName ? Put(&g->out, std::string_view("\0", 1))
                            : PutColored(g, kSeparatorColor, ":"));
    }
    char digits[24];
    const auto converted = std::to_chars(digits, digits + sizeof digits, scan.selected);
    ok = ok &&
         Put(&g->out, std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits))) &&
         Put(&g->out, "\n") && EndLine(&g->out);
  }
  return ok;
}

// One input, opened once and closed. False when the run must stop.
bool RunInput(Grep* g, const Input& input) {
  const Options& o = *g->options;
  // Standard input is "(standard input)" in messages too, as grep names it.
  const std::string quoted = input.standardInput ? "(standard input)" : QuoteName(input.name);
  OpenedInput opened;
  std::string reason;
  if (!OpenInput(input, &opened, &reason)) {
    if (!o.noMessages) Report(quoted + ": " + reason);
    g->failed = true;
    return true;
  }
  // Writing the lines of the output file into itself would never end; a
  // count, a list of names or -q writes none of them, as grep allows.
  const bool writesLines = !o.quiet && !o.countOnly && o.listFiles == 0;
  if (writesLines && IsStandardOutput(opened)) {
    Report(quoted + ": input file is output file");
    g->failed = true;
    CloseInput(input, &opened);
    return true;
  }
  const bool keepGoing = ScanInput(g, input, opened);
  CloseInput(input, &opened);
  return keepGoing;
}

// Splits text at each LF into patterns; a pattern file's last LF ends its
// last line, and a CR before an LF is part of the line end, as in the
// input.
void AddPatterns(std::string_view text, bool fromFile, std::vector<std::string>* into) {
  if (fromFile) {
    if (text.empty()) return;
    if (text.back() == '\n') text.remove_suffix(1);
  }
  for (;;) {
    const std::size_t lf = text.find('\n');
    std::string_view piece = text.substr(0, lf);
    if (fromFile && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    into->emplace_back(piece);
    if (lf == std::string_view::npos) return;
    text.remove_prefix(lf + 1);
  }
}

// The patterns as bytes: the typed ones converted as every pattern text
// is, those of -f files as they are (Shift_JIS, as the input). False with
// a message.
bool CollectPatterns(const Options& o, std::vector<std::string>* patterns, std::string* error) {
  const ArgumentRules rules{o.raw, o.escapes, CodesetOfArguments(nl_langinfo(CODESET))};
  for (const std::string& typed : o.patterns) {
    std::string bytes;
    if (!SearchedArgumentBytes(typed, rules, "PATTERN", &bytes, error)) return false;
    AddPatterns(bytes, false, patterns);
  }
  for (const std::string& file : o.patternFiles) {
    const Input input{file, file == "-"};
    OpenedInput opened;
    std::string reason;
    ReadBuffer bytes;
    std::size_t length = 0;
    if (!OpenInput(input, &opened, &reason)) {
      *error = QuoteName(file) + ": " + reason;
      return false;
    }
    const bool read = ReadWhole(opened.fd, kMaxSourceLength, &bytes, &length, &reason);
    CloseInput(input, &opened);
    if (!read) {
      *error = QuoteName(file) + ": " + reason;
      return false;
    }
    AddPatterns(std::string_view(bytes.data() + 1, length), true, patterns);
  }
  return true;
}

// Makes the host strings and tries each pattern on a one-byte source, so
// that one the library refuses is reported before any output.
bool PreparePatterns(Grep* g, const std::vector<std::string>& bytes, std::string* error) {
  static const char kProbe[] = " x";
  for (const std::string& b : bytes) {
    Pattern p;
    p.bytes = b;
    if (b.empty()) {
      g->everyLineCandidate = true;
    } else {
      p.search = MakeHitSearch(b, g->options->ignoreCase);
      p.string = host::NewString(b);
    }
    g->patterns.push_back(std::move(p));
    const Pattern& added = g->patterns.back();
    if (added.string == nullptr) continue;
    host::AimSource(&g->source, kProbe + 1, 1);
    host::ReleaseResult(g->methods.nthField(g->source.string, added.string, 1));
    const std::int32_t status = g->methods.strError();
    if (status != kStatusOk) {
      *error = "the library refused PATTERN with status " + std::to_string(status);
      return false;
    }
  }
  return true;
}

}  // namespace

int RunGrep(const Options& options, const char* argv0) {
  Grep g;
  g.options = &options;
  std::string error;
  std::vector<std::string> patterns;
  if (!CollectPatterns(options, &patterns, &error) ||
      !ConnectLibrary(options, argv0, &g.methods, &error)) {
    Report(error);
    return kExitError;
  }
  g.source = host::MakeReusableSource();
  host::ReuseResultsFor(&g.source);
  if (!options.ignoreCase) g.methods.checkType(kExactForEveryCall);
  if (!PreparePatterns(&g, patterns, &error)) {
    Report(error);
    return kExitError;
  }
  g.context = options.afterContext >= 0 || options.beforeContext >= 0;
  g.after = options.afterContext > 0 ? static_cast<std::uint64_t>(options.afterContext) : 0;
  g.before = options.beforeContext > 0 ? static_cast<std::uint64_t>(options.beforeContext) : 0;
  const bool printsLines = !options.quiet && !options.countOnly && options.listFiles == 0;
  if (!printsLines) g.context = false;
  if (!g.context) g.after = g.before = 0;
  if (options.maxCount >= 0) g.maxCount = static_cast<std::uint64_t>(options.maxCount);
  g.lineNumbersKept = options.lineNumbers || g.context;
  g.linesOneByOne = options.invert || g.context;
  // Only whether a line matches is needed, of one pattern that stays inside
  // a line's text.
  g.runsDecided = g.patterns.size() == 1 && !g.everyLineCandidate && !options.wordRegexp &&
                  !options.lineRegexp && !options.onlyMatching && !options.color &&
                  g.patterns[0].bytes.find_first_of("\r\n") == std::string::npos;

  const std::vector<Input> inputs = InputsOf(options.operands);
  g.withNames = options.withNames == 1 || (options.withNames == -1 && inputs.size() > 1);
  g.out.fd = STDOUT_FILENO;
  g.out.lineBuffered = options.lineBuffered || isatty(STDOUT_FILENO) == 1;
  DisplayConverter display;
  if (!SetUpDisplay(options.convert, STDOUT_FILENO, &display, &g.out, &error)) {
    Report(error);
    return kExitError;
  }
  g.workers = WorkersOf(options.jobs);
  std::optional<Progress> progress;
  if (options.progress) g.progress = &progress.emplace(TotalSizeOf(inputs));
  // -m 0 selects nothing, so nothing needs to be read.
  if (g.maxCount != 0) {
    for (const Input& input : inputs) {
      if (!RunInput(&g, input)) break;
    }
  }
  if (g.progress != nullptr) g.progress->Finish();
  const bool quietMatch = options.quiet && g.anySelected;
  if (!FlushLast(&g.out) && !quietMatch) {
    Report(std::string("write error: ") + std::strerror(g.out.error));
    return kExitError;
  }
  if (quietMatch) return kExitDone;
  if (g.failed) return kExitError;
  return g.anySelected ? kExitDone : kExitNoneSelected;
}

}  // namespace qor
