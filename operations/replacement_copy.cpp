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

// Where the spilling moves end: matches below this position may be written
// with them (0: none may, on a short source).
std::uint32_t SpillBelow(const ReplaceArguments& args) {
  // In 64 bits: oldLen + kCopySpill may pass srcLen, and 32 bits.
  const std::uint64_t nearEnd = std::uint64_t{args.oldLen} + kCopySpill;
  return args.srcLen >= nearEnd ? static_cast<std::uint32_t>(args.srcLen - nearEnd + 1) : 0;
}

// Whether the new text is written with one 16-byte move: it fits one, and
// the new text's move pays for its set-up only where a move may spill (not
// on a short source).
bool NewTextFitsOneMove(const ReplaceArguments& args) {
  return SpillBelow(args) != 0 && args.newLen <= sizeof ReplacementCopy::newMove;
}

ReplacementCopy PrepareReplacementCopy(const ReplaceArguments& args) {
  ReplacementCopy copy = {};
  copy.source = args.source;
  copy.newText = args.newText;
  copy.srcLen = args.srcLen;
  copy.oldLen = args.oldLen;
  copy.newLen = args.newLen;
  copy.spillBelow = SpillBelow(args);
  copy.newFits = NewTextFitsOneMove(args);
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

// The byte at distance bytes past p, in the address arithmetic of the
// machine: the write position is kept as its distance from the copy
// position, which lies in another buffer.
inline std::uint8_t* Past(const std::uint8_t* p, std::uintptr_t distance) {
  return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(p) + distance);
}

// The batch loop itself, for a new text that one 16-byte move writes
// (kNewFits: the copy's newFits) or not, compiled once as plain code and, on
// a 32-bit x86 target, once more into the SSE2 copy below. Its common case,
// a run of at most kCopySpill bytes before a match that spilling moves may
// write, is one 32-byte move and the new text's move, with no other test;
// every other replacement goes through WriteReplacement.
//
// The write position is not kept itself: it is the copy position plus
// `ahead`, and every replacement, whatever its run, adds newLen - oldLen to
// that distance. So a batch of batchLimit replacements is full when the
// distance has grown by the chunk (batchLimit times newLen - oldLen), which
// leaves no count to keep per match.
template <bool kNewFits>
inline bool BatchLoop(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output,
                      std::uint32_t first) {
  const ReplacementCopy copy = PrepareReplacementCopy(args);
  const std::uint8_t* const source = copy.source;
  // Matches from here on are written with exact copies.
  const std::uint8_t* const spillEnd = source + copy.spillBelow;
  // What one replacement adds to ahead; wraps when the new text is shorter.
  const std::uintptr_t growth = std::uintptr_t{copy.newLen} - copy.oldLen;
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
    std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(address + output->writeOffset) -
                           reinterpret_cast<std::uintptr_t>(from);
    // NOTE: a buffer that never grows (new text no longer than the old) has
    // no chunk and no batch to fill: ahead then keeps or shrinks, by at most
    // the source's length in all, which is below 2^32 - 1 (the buffer of
    // srcLen + 1 bytes fits in 32 bits), so it never wraps round to one past
    // where it began, the end given it. (Its batch limit, the largest 32-bit
    // signed value, only says that no count is needed.)
    const std::uintptr_t batchEnd = ahead + (output->chunk != 0 ? output->chunk : 1);
    // At the end of a batch the cursor is not asked again before the buffer
    // has grown.
    while (ahead != batchEnd) {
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
      if (at < spillEnd && static_cast<std::uint32_t>(at - from) <= kCopySpill) {
        // CopyBytesSpilling's one move for the run, and the new text's,
        // which begins where the match lies, ahead.
        std::memcpy(Past(from, ahead), from, kCopySpill);
        if constexpr (kNewFits) {
          std::memcpy(Past(at, ahead), copy.newMove, sizeof copy.newMove);
        } else {
          CopyBytes(Past(at, ahead), copy.newText, copy.newLen);
        }
      } else {
        WriteReplacement(copy, Past(from, ahead), from, at, spillEnd);
      }
      from = at + copy.oldLen;
      ahead += growth;
    }
    output->writeOffset = static_cast<std::uint32_t>(Past(from, ahead) - address);
    // A batch that ended short of full ran out of matches.
    if (ahead != batchEnd) break;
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
  if (NewTextFitsOneMove(args)) return BatchLoop<true>(args, cursor, output, first);
  return BatchLoop<false>(args, cursor, output, first);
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
  if (NewTextFitsOneMove(args)) return BatchLoop<true>(args, cursor, output, first);
  return BatchLoop<false>(args, cursor, output, first);
}
