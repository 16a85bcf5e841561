// Chunks of an input done by forked workers; see chunk_workers.h. Each
// worker's output and messages go into two files in memory (memfd), and its
// summary into a slot of a page shared with qor, so nothing a worker writes
// has to wait for qor to read it: a worker never blocks on a full pipe while
// qor is still writing an earlier chunk.
#include "tools/qor/chunk_workers.h"

#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace qor {
namespace {

constexpr std::size_t kMostWorkers = 1024;

struct InFlight {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  std::size_t slot = 0;
  std::size_t length = 0;
};

ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteAllTo(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Copies the whole of the file in memory `from` to `to`: by sendfile where
// the kernel can, else through a buffer. False with errno set when a write
// fails.
bool CopyFile(int from, int to) {
  struct stat info;
  if (fstat(from, &info) != 0) return false;
  auto left = static_cast<std::size_t>(info.st_size);
  off_t offset = 0;
  while (left > 0) {
    const ssize_t sent = sendfile(to, from, &offset, std::min<std::size_t>(left, 1 << 30));
    if (sent > 0) {
      left -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EINVAL && errno != ENOSYS) return false;
    break;  // sendfile cannot write there: copy the rest by hand
  }
  static char buffer[256 * 1024];
  while (left > 0) {
    const ssize_t got = pread(from, buffer, std::min(left, sizeof buffer), offset);
    if (got <= 0) return got == 0;
    if (!WriteAllTo(to, buffer, static_cast<std::size_t>(got))) return false;
    offset += got;
    left -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t CountByte(const char* bytes, std::size_t length, char byte) {
  std::uint64_t count = 0;
  const char* end = bytes + length;
  while (bytes < end) {
    const void* found = std::memchr(bytes, byte, static_cast<std::size_t>(end - bytes));
    if (found == nullptr) break;
    ++count;
    bytes = static_cast<const char*>(found) + 1;
  }
  return count;
}

// The workers of one input and the chunks in flight.
class Workers {
 public:
  Workers(const ChunkPlan& plan, OutputWriter* out, const ChunkWork& work, const ChunkMerge& merge)
      : plan_(plan), out_(out), work_(work), merge_(merge) {
    slotsSize_ = plan.workers * sizeof(ChunkSummary);
    void* shared =
        mmap(nullptr, slotsSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    slots_ = shared == MAP_FAILED ? nullptr : static_cast<ChunkSummary*>(shared);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    Abandon();
    if (slots_ != nullptr) munmap(slots_, slotsSize_);
  }

  // Hands a chunk to a worker, once one is free. False when the input
  // stops (see end()).
  bool Dispatch(ReadBuffer* bytes, std::size_t length) {
    if (flight_.size() == plan_.workers && !FinishOldest()) return false;
    const Chunk chunk{bytes, length, lines_, index_};
    if (plan_.countLines) lines_ += CountByte(bytes->data() + 1, length, plan_.lineEnd);
    ++index_;
    InFlight f;
    f.slot = static_cast<std::size_t>(chunk.index % plan_.workers);
    f.length = length;
    if (slots_ != nullptr) {
      f.outFd = memfd_create("qor-chunk-output", MFD_CLOEXEC);
      f.errFd = memfd_create("qor-chunk-messages", MFD_CLOEXEC);
    }
    if (f.outFd >= 0 && f.errFd >= 0) {
      slots_[f.slot] = ChunkSummary{};
      f.pid = fork();
    }
    if (f.pid == 0) RunWorker(chunk, f);
    if (f.pid < 0) {
      // No worker to be had (no memory, or the process limit): the chunk is
      // done here, after those before it.
      CloseFiles(&f);
      return DoHere(chunk);
    }
    flight_.push_back(f);
    return true;
  }

  // Waits for the chunks in flight and writes them. False when the input
  // stops.
  bool Drain() {
    while (!flight_.empty()) {
      if (!FinishOldest()) return false;
    }
    return true;
  }

  ChunksEnd end() const { return end_; }
  const std::string& error() const { return error_; }

 private:
  [[noreturn]] void RunWorker(const Chunk& chunk, const InFlight& f) {
    // The signals that remove an in-place edit's new file are qor's to
    // handle; a worker only ever writes into its files in memory.
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ}) {
      struct sigaction was;
      if (sigaction(s, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) std::signal(s, SIG_DFL);
    }
    dup2(f.errFd, STDERR_FILENO);
    out_->fd = f.outFd;
    out_->used = 0;
    out_->error = 0;
    ChunkSummary* summary = &slots_[f.slot];
    work_(chunk, summary);
    if (!Flush(out_) && summary->writeError == 0) summary->writeError = out_->error;
    _exit(0);
  }

  bool DoHere(const Chunk& chunk) {
    if (!Drain()) return false;
    ChunkSummary summary;
    work_(chunk, &summary);
    if (plan_.progress != nullptr) plan_.progress->Advance(chunk.length);
    if (summary.writeError != 0 || out_->error != 0) {
      if (out_->error == 0) out_->error = summary.writeError;
      end_ = ChunksEnd::WriteError;
      return false;
    }
    return merge_(summary);
  }

  bool FinishOldest() {
    InFlight f = flight_.front();
    flight_.pop_front();
    int status = 0;
    while (waitpid(f.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const ChunkSummary summary = slots_[f.slot];
    bool ok = Flush(out_);
    if (ok && !CopyFile(f.outFd, out_->fd)) {
      out_->error = errno;
      ok = false;
    }
    CopyFile(f.errFd, STDERR_FILENO);
    CloseFiles(&f);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error_ = WIFSIGNALED(status)
                   ? std::string("a worker was ended by signal ") + std::to_string(WTERMSIG(status))
                   : "a worker failed";
      end_ = ChunksEnd::WorkerFailed;
      Abandon();
      return false;
    }
    if (plan_.progress != nullptr) plan_.progress->Advance(f.length);
    if (ok && summary.writeError != 0) {
      out_->error = summary.writeError;
      ok = false;
    }
    if (!ok) {
      end_ = ChunksEnd::WriteError;
      Abandon();
      return false;
    }
    if (!merge_(summary)) {
      Abandon();
      return false;
    }
    return true;
  }

  // Ends the workers of the chunks past the one that stopped the input.
  void Abandon() {
    for (InFlight& f : flight_) {
      kill(f.pid, SIGKILL);
      while (waitpid(f.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      CloseFiles(&f);
    }
    flight_.clear();
  }

  static void CloseFiles(InFlight* f) {
    if (f->outFd >= 0) close(f->outFd);
    if (f->errFd >= 0) close(f->errFd);
    f->outFd = f->errFd = -1;
  }

  const ChunkPlan& plan_;
  OutputWriter* out_;
  const ChunkWork& work_;
  const ChunkMerge& merge_;
  ChunkSummary* slots_ = nullptr;
  std::size_t slotsSize_ = 0;
  std::deque<InFlight> flight_;
  std::uint64_t lines_ = 0;
  std::uint64_t index_ = 0;
  ChunksEnd end_ = ChunksEnd::Done;
  std::string error_;
};

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// "512 MiB", "1.5 GiB", as pv shows sizes.
std::string Size(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 || bytes >= 100 ? "%.0f %s" : "%.1f %s", bytes,
                kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  const auto s = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s / 60 % 60,
                  s % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
  }
  return text;
}

}  // namespace

std::size_t WorkersOf(long long jobs) {
  if (jobs <= 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
  }
  return static_cast<std::size_t>(std::min<long long>(jobs, kMostWorkers));
}

std::size_t ChunkBytes() {
  const char* text = std::getenv(kChunkBytesVariable);
  if (text == nullptr || *text == '\0') return kDefaultChunkBytes;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || value > (1ULL << 40)) return kDefaultChunkBytes;
  return static_cast<std::size_t>(value);
}

ChunksEnd RunInChunks(int fd, const ChunkPlan& plan, OutputWriter* out, const ChunkWork& work,
                      const ChunkMerge& merge, std::string* error) {
  // The most bytes one line may occupy: its text and a CRLF.
  constexpr std::uint64_t kLineRoom = kMaxSourceLength + 2;
  Workers workers(plan, out, work, merge);
  ReadBuffer next;
  std::size_t carried = 0;  // bytes of a line begun in the last chunk, in next
  for (;;) {
    ReadBuffer bytes;
    bytes.Swap(next);
    const std::size_t want = 1 + std::max(plan.chunkBytes, carried + plan.chunkBytes / 2 + 1);
    if (bytes.size() < want && !bytes.Resize(want)) {
      *error = "not enough memory for a chunk of " + std::to_string(want) + " bytes";
      return workers.Drain() ? ChunksEnd::ReadError : workers.end();
    }
    char* base = bytes.data();
    std::size_t filled = 1 + carried;
    std::size_t scanned = 1;  // [1, scanned) holds no line end
    std::size_t cut = 0;      // the end of the chunk's last whole line
    bool atEnd = false;
    bool lastChunk = false;
    for (;;) {
      while (filled < bytes.size()) {
        const ssize_t got = ReadSome(fd, base + filled, bytes.size() - filled);
        if (got < 0) {
          *error = std::strerror(errno);
          // The whole lines read so far are done, as one core does them.
          const void* lf = memrchr(base + 1, plan.lineEnd, filled - 1);
          if (lf != nullptr) {
            const auto whole = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
            if (!workers.Dispatch(&bytes, whole)) return workers.end();
          }
          return workers.Drain() ? ChunksEnd::ReadError : workers.end();
        }
        if (got == 0) {
          atEnd = true;
          break;
        }
        filled += static_cast<std::size_t>(got);
      }
      if (atEnd) {
        cut = filled;
        lastChunk = true;
        break;
      }
      const void* lf = memrchr(base + scanned, plan.lineEnd, filled - scanned);
      if (lf != nullptr) {
        cut = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
        break;
      }
      scanned = filled;
      if (static_cast<std::uint64_t>(filled - 1) >= kLineRoom) {
        // A line longer than any source: the worker refuses it as one core
        // does, and nothing after it is read.
        cut = filled;
        lastChunk = true;
        break;
      }
      // One line longer than the chunk: the chunk grows to hold it.
      const auto grown = static_cast<std::size_t>(
          std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(bytes.size()), 1 + kLineRoom));
      if (!bytes.Resize(grown)) {
        *error = "not enough memory for a line of " + std::to_string(filled - 1) + " bytes";
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
      base = bytes.data();
    }
    carried = filled - cut;
    if (carried > 0) {
      if (!next.Resize(1 + std::max(plan.chunkBytes, carried + plan.chunkBytes / 2 + 1))) {
        *error = "not enough memory for a chunk";
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
      std::memcpy(next.data() + 1, base + cut, carried);
    }
    if (cut > 1 && !workers.Dispatch(&bytes, cut - 1)) return workers.end();
    if (lastChunk) break;
  }
  return workers.Drain() ? ChunksEnd::Done : workers.end();
}

Progress::Progress(std::uint64_t total)
    : total_(total), started_(Now()), lastShown_(started_), terminal_(isatty(STDERR_FILENO) == 1) {}

void Progress::Check(bool last) {
  lastCheck_ = done_;
  // Redrawn in place on a terminal; elsewhere (a log) only the last line.
  if (!last && !terminal_) return;
  const double now = Now();
  if (!last && now - lastShown_ < 0.5) return;
  lastShown_ = now;
  const double elapsed = std::max(now - started_, 1e-6);
  const double rate = static_cast<double>(done_) / elapsed;
  std::string line =
      std::string(terminal_ ? "\r" : "") + "qor: " + Size(static_cast<double>(done_));
  if (total_ > 0 && !last) {
    const double share = static_cast<double>(done_) / static_cast<double>(total_);
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%.0f%%)", std::min(share, 1.0) * 100);
    line += " of " + Size(static_cast<double>(total_)) + percent;
  }
  line += last ? " in " + Duration(elapsed) : std::string();
  line += ", " + Size(rate) + "/s";
  if (total_ > 0 && !last && rate > 0 && done_ < total_) {
    line += ", " + Duration(static_cast<double>(total_ - done_) / rate) + " left";
  }
  if (terminal_) line += "\33[K";
  if (last) line += "\n";
  WriteAllTo(STDERR_FILENO, line.data(), line.size());
}

void Progress::Finish() {
  Check(true);
}

std::uint64_t TotalSizeOf(const std::vector<Input>& inputs) {
  std::uint64_t total = 0;
  for (const Input& input : inputs) {
    struct stat info;
    const int got =
        input.standardInput ? fstat(STDIN_FILENO, &info) : stat(input.name.c_str(), &info);
    if (got != 0 || !S_ISREG(info.st_mode)) return 0;
    total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

}  // namespace qor
