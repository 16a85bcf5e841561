// The replacement's copy loop: runs and new texts written batch after batch,
// with an enlargement after each full batch. Runs and short new texts go in
// whole moves that spill into the room the buffer's sizing keeps, except
// within a few dozen bytes of the source's end, where every copy is exact.
#include "operations/replacement_copy.h"

#include <cstring>

#include "operations/wide_copy.h"
#include "sjis/scan_dispatch.h"

namespace {

// What the copy loops write from, fixed for the call: the texts, the new
// text as one move stores it, and where the source's end stops moves from
// spilling. Each loop keeps its own copy, whose address never leaves it, so
// that the byte stores (which may alias anything reached through a pointer)
// do not make the loop read every field again after them.
//
// Why a spilling move stays inside the buffer: after w bytes written, with
// the copy position at p and k replacements made, w = p + k * (newLen -
// oldLen), and the sizing keeps capacity - 1 >= srcLen + k * (newLen -
// oldLen) for every k the batch allows (srcLen when the new text is no
// longer), so capacity - 1 - w >= srcLen - p: the buffer always has as much
// room left as the source has bytes left to copy. A run up to a match that
// the batch allows, moved with up to kCopySpill bytes past it, then fits
// while srcLen - match >= kCopySpill, and reads only source bytes; the new
// text's move after it lands where srcLen - match - oldLen + newLen bytes
// are free. Both hold when srcLen - match >= oldLen + kCopySpill. What spills
// is written over by the next run, or lies past the write offset, and the
// buffer's last byte is never reached.
struct ReplacementCopy {
  const std::uint8_t* source;
  const std::uint8_t* newText;
  std::uint32_t srcLen;
  std::uint32_t oldLen;
  std::uint32_t newLen;
  std::uint32_t spillBelow;  // matches below this position may be written with spilling moves
  bool newFits;              // newLen <= 16 and newMove filled: one move of it writes the
                             // whole new text
  std::uint8_t newMove[16];  // the new text, then zeros: never read past the host's text
};

ReplacementCopy PrepareReplacementCopy(const ReplaceArguments& args) {
  ReplacementCopy copy = {};
  copy.source = args.source;
  copy.newText = args.newText;
  copy.srcLen = args.srcLen;
  copy.oldLen = args.oldLen;
  copy.newLen = args.newLen;
  // In 64 bits: oldLen + kCopySpill may pass srcLen, and 32 bits.
  const std::uint64_t nearEnd = std::uint64_t{args.oldLen} + kCopySpill;
  copy.spillBelow =
      args.srcLen >= nearEnd ? static_cast<std::uint32_t>(args.srcLen - nearEnd + 1) : 0;
  // The new text's move pays for its set-up only where a move may spill (not
  // on a short source).
  copy.newFits = copy.spillBelow != 0 && args.newLen <= sizeof copy.newMove;
  if (copy.newFits && args.newLen != 0) std::memcpy(copy.newMove, args.newText, args.newLen);
  return copy;
}

// Writes the source's run from `from` up to the match at `at`, then the new
// text, at out, and gives where the written bytes end then. Near the
// source's end two exact copies; before it, moves that spill into the room
// the sizing keeps (see ReplacementCopy), so a run of up to 32 bytes and a
// new text of up to 16 cost one 32-byte and one 16-byte move, whatever their
// lengths. In pointers, which on 32 bits leaves registers for the loop.
inline std::uint8_t* WriteReplacement(const ReplacementCopy& copy, std::uint8_t* out,
                                      const std::uint8_t* from, const std::uint8_t* at,
                                      const std::uint8_t* spillEnd) {
  const auto run = static_cast<std::uint32_t>(at - from);
  if (at >= spillEnd) {
    CopyBytes(out, from, run);
    CopyBytes(out + run, copy.newText, copy.newLen);
  } else {
    CopyBytesSpilling(out, from, run);
    if (copy.newFits) {
      std::memcpy(out + run, copy.newMove, sizeof copy.newMove);
    } else {
      CopyBytes(out + run, copy.newText, copy.newLen);
    }
  }
  return out + run + copy.newLen;
}

// The batch loop itself, compiled once as plain code and, on a 32-bit x86
// target, once more into the SSE2 copy below.
inline bool BatchLoop(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output,
                      std::uint32_t first) {
  const ReplacementCopy copy = PrepareReplacementCopy(args);
  const std::uint8_t* const source = copy.source;
  // Matches from here on are written with exact copies.
  const std::uint8_t* const spillEnd = source + copy.spillBelow;
  // The first source byte not yet copied: the end of the last match.
  const std::uint8_t* from = source;
  // The cursor's last block and its matches not yet replaced (bit i: the
  // match at block + i), kept across batches; the first match is the first
  // block. A walk gives whole blocks, so a one-byte old text costs no call
  // and no scan state per match.
  const std::uint8_t* block = source + first;
  MatchMask pending = 1;
  for (;;) {
    std::uint8_t* const address = output->address;
    std::uint8_t* out = address + output->writeOffset;
    // Counted down: one register where a count and its limit took two.
    std::uint32_t remaining = output->batchLimit;
    // At the limit the cursor is not asked again before the buffer has grown.
    while (remaining != 0) {
      if (pending == 0) {
        // The mask comes back through memory; pending itself stays in a
        // register, off the path from one match to the next.
        MatchMask found = 0;
        const std::uint32_t base = NextAcceptedBlock(cursor, &found);
        if (base == copy.srcLen) break;
        block = source + base;
        pending = found;
      }
      const std::uint8_t* const at = block + LowestBit(pending);
      pending &= pending - 1;
      out = WriteReplacement(copy, out, from, at, spillEnd);
      from = at + copy.oldLen;
      --remaining;
    }
    output->writeOffset = static_cast<std::uint32_t>(out - address);
    // A batch short of its limit ran out of matches.
    if (remaining != 0) break;
    // NOTE: a buffer that never grows (new text no longer than the old) can
    // reach its limit only on a source of 2 GiB or more; it has no chunk to
    // grow by, and needs none, so the next batch simply begins.
    if (output->chunk == 0) continue;
    if (!EnlargeOutputBuffer(output)) return false;
  }
  const auto copyPosition = static_cast<std::uint32_t>(from - source);
  AppendToOutputBuffer(output, from, copy.srcLen - copyPosition);
  return true;
}

#if defined(__i386__) && !defined(__SSE2__)
// The same loop with SSE2 moves: on a 32-bit target the plain code copies a
// spilling run in eight 4-byte moves and a new text in four, where SSE2 takes
// two and one. Everything the loop calls inline is inlined into it and built
// for SSE2 there; the plain functions stay plain. The host may call with a
// stack aligned to 4 bytes only, so the frame realigns itself.
__attribute__((target("sse2"), flatten, force_align_arg_pointer)) bool BatchLoopSse2(
    const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output, std::uint32_t first) {
  return BatchLoop(args, cursor, output, first);
}
#define QOR_SSE2_BATCH_LOOP 1
#endif

}  // namespace

bool CopyInBatches(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output,
                   std::uint32_t first) {
#if defined(QOR_SSE2_BATCH_LOOP)
  // The copy follows the engine's kernel: the scalar twin is what a CPU
  // without SSE2 runs, and what a test chooses for the plain copy.
  if (ActiveScanKernel() != ScanKernel::Scalar) return BatchLoopSse2(args, cursor, output, first);
#endif
  return BatchLoop(args, cursor, output, first);
}
