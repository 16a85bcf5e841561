// The replacement's copy loop on its own, where its moves spill past the
// bytes they copy: matches at every position of short sources, so that each
// one lies before, at or after the point where exact copies take over, new
// texts that fit one move or not, in buffers that shrink, keep or grow the
// text. The source and new text end against unreadable pages, and the
// buffer is filled beforehand, so a read past either text stops the test
// and a write to the buffer's last byte shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "operations/output_buffer.h"
#include "operations/replacement_copy.h"
#include "reference/hex.h"
#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"
#include "tests/sjis/guarded_pages.h"

namespace {

constexpr std::uint8_t kFill = 0xEE;  // every byte of a fresh output buffer

// The source of length bytes of filler with the old text at each position
// from first on, spacing apart (0: at first only), where it fits whole.
std::string SourceWithOldAt(std::size_t length, const std::string& old, std::size_t first,
                            std::size_t spacing) {
  std::string source;
  for (std::size_t i = 0; i < length; ++i) source += static_cast<char>('c' + i % 7);
  for (std::size_t at = first; at + old.size() <= length; at += spacing) {
    source.replace(at, old.size(), old);
    if (spacing == 0) break;
  }
  return source;
}

struct CopyOutcome {
  bool done;          // CopyWithReplacements gave true
  std::string text;   // the bytes written
  bool lastByteKept;  // the buffer's last byte still holds the fill
  bool grown;         // the buffer was enlarged (its new bytes were not filled)
};

// One copy as ReplaceText makes it, into a buffer filled beforehand.
CopyOutcome RunCopy(const GuardedBytes& source, const GuardedBytes& old,
                    const GuardedBytes& newText, bool firstOnly) {
  const ReplaceArguments args{source.data(), old.data(), newText.data(),
                              source.size(), old.size(), newText.size()};
  OutputBuffer output;
  if (!ObtainOutputBuffer(&output, args.srcLen, args.oldLen, args.newLen, firstOnly)) {
    ADD_FAILURE() << "no output buffer";
    return {};
  }
  std::memset(output.address, kFill, output.capacity);
  const std::uint32_t obtained = output.capacity;
  MatchCursor cursor;
  const MatchMode mode = ClassifyPattern(args.oldText, args.oldLen, 0);
  if (!OpenMatchCursor(&cursor, args.source, args.srcLen, args.oldText, args.oldLen, mode)) {
    ReleaseOutputBuffer(&output);
    ADD_FAILURE() << "no cursor";
    return {};
  }
  CopyOutcome outcome{};
  outcome.done = CopyWithReplacements(args, &cursor, &output, firstOnly, FindFirstMatch(&cursor));
  CloseMatchCursor(&cursor);
  if (!outcome.done) return outcome;
  outcome.text.assign(reinterpret_cast<const char*>(output.address), output.writeOffset);
  outcome.lastByteKept = output.address[output.capacity - 1] == kFill;
  outcome.grown = output.capacity != obtained;
  ReleaseOutputBuffer(&output);
  return outcome;
}

// The text the model makes of the source: every accepted match replaced,
// or the first only.
std::string Expected(const std::string& source, const std::string& old, const std::string& newText,
                     bool firstOnly) {
  const std::vector<std::uint32_t> matches =
      model::AcceptedMatches(source, old, model::Mode(old, 0));
  if (!firstOnly || matches.empty()) return model::Spliced(source, old.size(), matches, newText);
  return model::Spliced(source, old.size(), {matches.front()}, newText);
}

struct OldCase {
  const char* name;
  std::string old;
  bool byteMasks;  // a mode 0 single byte: the loop over the kernels' block masks
};

const OldCase kOlds[] = {
    {"one byte, mode 0", ",", true},
    {"two letters, folded", "ab", false},
    {"a double-byte character", "\x81\x40", false},
    {"five bytes", "-=-=-", false},
};

// Shorter, equal, longer by a little and by more than one move can hold.
std::vector<std::string> NewTexts(const std::string& old) {
  return {"", "x", std::string(old.size(), '='), "%2C", std::string(16, 'N'), std::string(17, 'N')};
}

TEST(ReplacementCopy, EveryMatchPositionNearTheSourcesEnd) {
  for (const OldCase& oldCase : kOlds) {
    const GuardedBytes old(oldCase.old);
    std::vector<std::unique_ptr<GuardedBytes>> news;
    for (const std::string& text : NewTexts(oldCase.old))
      news.push_back(std::make_unique<GuardedBytes>(text));
    const std::vector<ScanKernel> kernels =
        oldCase.byteMasks ? AvailableKernels() : std::vector<ScanKernel>{ActiveScanKernel()};
    for (ScanKernel kernel : kernels) {
      const KernelScope scope(kernel);
      for (std::size_t length = 1; length <= 56; ++length) {
        for (std::size_t first = 0; first < length; ++first) {
          // One match; then a match every few bytes to the end, densely packed
          // or not, so that runs of 0 and of a few bytes lead up to the end.
          for (std::size_t spacing : {std::size_t{0}, oldCase.old.size(), oldCase.old.size() + 3}) {
            const std::string text = SourceWithOldAt(length, oldCase.old, first, spacing);
            const GuardedBytes source(text);
            for (const auto& newText : news) {
              for (bool firstOnly : {false, true}) {
                const CopyOutcome outcome = RunCopy(source, old, *newText, firstOnly);
                const std::string expected = Expected(text, oldCase.old, newText->str(), firstOnly);
                ASSERT_TRUE(outcome.done);
                ASSERT_EQ(outcome.text, expected)
                    << oldCase.name << ", kernel " << ScanKernelName(kernel) << ", source "
                    << model::Hex(text) << ", new text of " << newText->size()
                    << (firstOnly ? ", first only" : "");
                if (!outcome.grown) {
                  ASSERT_TRUE(outcome.lastByteKept)
                      << oldCase.name << ", source " << model::Hex(text) << ", new text of "
                      << newText->size() << (firstOnly ? ", first only" : "");
                }
              }
            }
          }
        }
      }
    }
  }
}

// Sources long enough for the batch loop, which on a 32-bit target has a
// plain and an SSE2 build, chosen with the engine's kernel: the last matches
// before, at and after the point where its moves stop spilling, a match at
// the start, and dense matches over several batches, on every kernel, give
// the model's text and leave the buffer's last byte alone.
TEST(ReplacementCopy, BatchLoopNearTheSourcesEndOnEveryKernel) {
  for (const OldCase& oldCase : kOlds) {
    const GuardedBytes old(oldCase.old);
    std::vector<std::unique_ptr<GuardedBytes>> news;
    for (const std::string& text : NewTexts(oldCase.old))
      news.push_back(std::make_unique<GuardedBytes>(text));
    for (ScanKernel kernel : AvailableKernels()) {
      const KernelScope scope(kernel);
      for (std::size_t length : {std::size_t{65}, std::size_t{130}, std::size_t{3100}}) {
        std::vector<std::size_t> firsts = {0, 1};
        for (std::size_t back = 1; back <= 48; ++back) firsts.push_back(length - back);
        for (std::size_t first : firsts) {
          for (std::size_t spacing : {std::size_t{0}, oldCase.old.size(), oldCase.old.size() + 3}) {
            const std::string text = SourceWithOldAt(length, oldCase.old, first, spacing);
            const GuardedBytes source(text);
            for (const auto& newText : news) {
              const CopyOutcome outcome = RunCopy(source, old, *newText, false);
              ASSERT_TRUE(outcome.done);
              ASSERT_EQ(outcome.text, Expected(text, oldCase.old, newText->str(), false))
                  << oldCase.name << ", kernel " << ScanKernelName(kernel) << ", " << length
                  << " bytes, first match at " << first << ", spacing " << spacing
                  << ", new text of " << newText->size();
              if (!outcome.grown) {
                ASSERT_TRUE(outcome.lastByteKept)
                    << oldCase.name << ", kernel " << ScanKernelName(kernel) << ", " << length
                    << " bytes, first match at " << first << ", new text of " << newText->size();
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
