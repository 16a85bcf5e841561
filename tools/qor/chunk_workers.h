// Running one input on many cores (-j N). The input is cut into large
// chunks at line ends (an LF or NUL byte is never part of a double-byte
// character, so the cut never splits one, and a cut after the LF of a CRLF
// keeps the CRLF whole). Each chunk goes to a worker process forked from qor
// once the library is loaded and the arguments are made (for a file, a
// worker stays and takes chunk after chunk, as one core takes its blocks one
// after another, so that a chunk costs no fork): the library keeps
// process-wide state (the status of the last call, the pattern-check
// setting, the host's entry points), so no two threads may share one
// instance of it, and a forked worker has a copy of its own, the substitute
// host's records with it, with the library left as it is. A worker runs the
// same per-line code as one core does on its chunk. The chunks take turns
// at the output in input order: a worker whose chunks before are all
// written writes its output and messages straight to qor's; one that comes
// too early holds them in memory, and writes them once its turn
// comes. So the output is byte for byte that of -j 1, and qor itself copies
// nothing. At most N chunks are at work, and N more done and waiting for
// their turn, which bounds the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qor/input_reader.h"
#include "tools/qor/output_writer.h"

namespace qor {

class Progress;

// The size of a chunk: from 8 MiB to 16 MiB, larger for fewer workers, with
// the chunks in flight about 64 MiB together. Each chunk costs a fork and a
// wait: measured on a 1 GiB CSV with -j 4, 16 MiB chunks took 5-15% less time
// than 8 MiB ones on count, field and grep and the same on replace, whose
// time is mostly qor writing the outputs (32 MiB ones were slower there).
// The variable sets another size (for the tests, which use small chunks on
// small files).
inline constexpr std::size_t kDefaultChunkBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kLargestChunkBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kChunksInFlightBytes = 64 * 1024 * 1024;
// The chunks of bytes that qor reads itself (from a pipe) are at most 2 MiB:
// measured on 1 GiB through a pipe with -j 4, they took 10-40% less time
// than 16 MiB ones, and half the time on 256 MiB.
inline constexpr std::size_t kReadChunkBytes = 2 * 1024 * 1024;
inline constexpr const char* kChunkBytesVariable = "QOR_CHUNK_BYTES";

// The most output a worker holds while it waits for its turn: twice its
// chunk, so that an output no longer than twice its input (all but a long
// replacement, or grep's names and numbers before many short lines) never
// reaches it. A worker that would hold more waits for the chunks before it
// to be written and then writes straight out, so that a replacement many
// times longer than its text keeps the memory bounded, as on one core. The variable sets
// another size (for the tests, which make workers wait on small inputs).
inline constexpr const char* kHeldBytesVariable = "QOR_HELD_BYTES";

// The number of workers -j asks for: 0 is the number of cores online.
std::size_t WorkersOf(long long jobs);

// The chunk size for so many workers, or the variable's value when it is a
// number from 1 on.
std::size_t ChunkBytes(std::size_t workers);

// The most output a worker holds for a chunk of chunkBytes, or the
// variable's value when it is a number from 1 on.
std::size_t HeldBytes(std::size_t chunkBytes);

// One chunk, as a worker gets it: its bytes are *bytes from offset 1 (the
// spare byte in front, as every text handed out has), `length` of them.
struct Chunk {
  ReadBuffer* bytes = nullptr;
  std::size_t length = 0;
  std::uint64_t linesBefore = 0;  // lines of the input before the chunk (when counted)
  std::uint64_t index = 0;        // 0 for the input's first chunk
  // Where the lines are counted after the work (ChunkPlan::linesAfter),
  // linesBefore is 0 and this gives the lines before the chunk, waiting
  // for the chunks before it to have counted theirs (for a message).
  std::function<std::uint64_t()> waitLinesBefore;
  // Gives the chunk's count (grep's lines selected) to the chunks after it
  // and takes the sum of the counts of the chunks before it, waiting for
  // them where it must; once per chunk.
  std::function<std::uint64_t(std::uint64_t mine)> passSelected;
};

// What a worker tells of its chunk.
struct ChunkSummary {
  bool stopRun = false;    // the run stops after this chunk (its message written)
  bool stopInput = false;  // nothing more of this input is read, nor written
  int writeError = 0;      // errno of a failed write of the output
  int readError = 0;       // errno of a failed read of the chunk: the input stops
  int failure = 0;         // the command's worst failure, as a number
  std::uint64_t selected = 0;
  bool anySelected = false;
  // The line ends in the chunk, when the work counted them all on its way
  // (else the chunk's lines are counted once more after it).
  std::uint64_t lines = 0;
  bool linesCounted = false;
};

struct ChunkPlan {
  std::size_t workers = 2;
  std::size_t chunkBytes = kDefaultChunkBytes;
  char lineEnd = '\n';
  bool countLines = false;  // give each chunk the number of lines before it
  // With countLines: the lines are not counted before the work but after
  // it (from ChunkSummary::lines), so that no chunk is read twice; the work
  // counts from 0, and the line numbers it writes go through
  // OutputWriter::putNumber, which writes them once the lines before the
  // chunk are known (at once where they are, else when its turn comes).
  bool linesAfter = false;
  // A worker whose turn at the output has come writes to it at once; false
  // where the work cuts its output after the chunk is done (grep -m), so
  // that the whole output is held until the worker ends.
  bool outputAsItComes = true;
  Progress* progress = nullptr;  // advanced as chunks are done; may be null
  // Called in qor, before the first chunk goes to a worker, with the first
  // bytes of the input (up to a megabyte), so that what every worker would
  // work out from them is worked out once; may be null.
  std::function<void(std::string_view firstBytes)> beforeFirst;
};

// In a worker: processes the chunk, writing to the output writer given to
// RunInChunks (aimed at the chunk's output) and messages to standard error.
using ChunkWork = std::function<void(const Chunk& chunk, ChunkSummary* summary)>;
// In qor, in input order, once a chunk's output and messages are written:
// false stops the input.
using ChunkMerge = std::function<bool(const ChunkSummary& summary)>;

enum class ChunksEnd {
  Done,          // the input was read to its end, or a merge stopped it
  ReadError,     // *error says why; the chunks before are written
  WriteError,    // out->error is set
  WorkerFailed,  // a worker died (*error says how): the run stops
};

// Reads fd to its end in chunks and has them done by the plan's workers.
ChunksEnd RunInChunks(int fd, const ChunkPlan& plan, OutputWriter* out, const ChunkWork& work,
                      const ChunkMerge& merge, std::string* error);

// --progress: bytes done, the rate and the time left, on standard error,
// redrawn at most twice a second on a terminal, as pv shows them, and a
// last line with the time taken and the rate.
class Progress {
 public:
  // total 0: unknown (a pipe among the inputs).
  explicit Progress(std::uint64_t total);
  void Advance(std::uint64_t bytes) {
    done_ += bytes;
    if (done_ - lastCheck_ >= kCheckEvery) Check(false);
  }
  // The last line: the bytes done, the time taken and the rate.
  void Finish();

 private:
  static constexpr std::uint64_t kCheckEvery = 4 * 1024 * 1024;
  void Check(bool last);
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t lastCheck_ = 0;
  double started_ = 0;
  double lastShown_ = 0;
  bool terminal_ = false;
};

// The sum of the sizes of the inputs, 0 when one of them is not a regular
// file.
std::uint64_t TotalSizeOf(const std::vector<Input>& inputs);

}  // namespace qor
