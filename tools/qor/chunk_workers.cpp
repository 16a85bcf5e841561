// Chunks of an input done by forked workers; see chunk_workers.h. The
// chunks of a file go to workers that stay for the whole input and take one
// chunk after another from qor over a socket; bytes read from a pipe go to a
// worker forked for them. A worker that comes before its turn at the output
// holds its output in its own memory (in a file in memory, memfd, where
// memory is short or where the work cuts its output after the chunk) and
// its messages in a memfd, so that it never waits for the chunks before it
// while it works; its summary goes into a slot of a page shared with qor,
// and the slots pass the turn from chunk to chunk.
#include "tools/qor/chunk_workers.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "tools/qor/byte_count.h"

namespace qor {
namespace {

constexpr std::size_t kMostWorkers = 1024;

// How a worker ends when memory runs out under it. It must end there: what
// went wrong must not go back up into the code of qor it was forked from.
constexpr int kWorkerWithoutMemory = 3;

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

// Copies what a worker wrote into the file in memory `from` to `to`: by sendfile where
// the kernel can, else through a buffer. False with errno set when a write
// fails.
bool CopyFile(int from, int to) {
  // What the worker wrote ends at the offset it left; the file may be
  // longer from an earlier chunk.
  const off_t written = lseek(from, 0, SEEK_CUR);
  if (written < 0) return false;
  auto left = static_cast<std::size_t>(written);
  off_t offset = 0;
  // Into a pipe sendfile would lend the file's pages, not copy them, and
  // the next chunk writes over those pages.
  struct stat info;
  const bool lends = fstat(to, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  while (left > 0 && !lends) {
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

// A worker's slot in the page shared with qor: its summary, and the line
// numbers, which pass from each worker to the next. A worker counts the
// lines of its chunk, then takes the number of lines before it from the
// slot of the chunk before, which did the same; so no one process counts
// the lines of the whole input.
struct Slot {
  ChunkSummary summary;
  std::uint64_t lines = 0;        // line ends in the chunk
  std::uint64_t linesBefore = 0;  // lines of the input before the chunk
  std::atomic<std::uint32_t> counted{0};
  std::atomic<std::uint32_t> based{0};
  // The same for grep's lines selected, known once the chunk is scanned.
  std::uint64_t selected = 0;
  std::uint64_t selectedBefore = 0;
  std::atomic<std::uint32_t> selectedBased{0};
  // Set once the chunk's output and messages are written, or once it is
  // known that they never will be: the next chunk's turn at the output.
  std::atomic<std::uint32_t> written{0};
  bool stopAfter = false;  // the run stops after this chunk: nothing after it is written
};

// A flag of a slot, set once by one process and waited for by another: the
// waiter sleeps in the kernel (a futex on the shared page) until it is set.
void Raise(std::atomic<std::uint32_t>* flag) {
  flag->store(1, std::memory_order_release);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(flag), FUTEX_WAKE, INT_MAX, nullptr, nullptr,
          0);
}

void WaitFor(const std::atomic<std::uint32_t>& flag) {
  while (flag.load(std::memory_order_acquire) == 0) {
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&flag), FUTEX_WAIT, 0, nullptr,
            nullptr, 0);
  }
}

// The workers of one input and the chunks in flight.
class Workers {
  static constexpr std::size_t kForked = SIZE_MAX;

  struct InFlight {
    pid_t pid = -1;
    std::size_t process = kForked;  // in pool_, or kForked: a worker forked for the chunk alone
    int outFd = -1;
    int errFd = -1;
    // qor's end of the socket on which the worker tells that it has done
    // its chunk ('w', the core is free) and that the chunk has ended ('e',
    // its output written or left, the turn passed); closed by a worker that
    // dies.
    int reports = -1;
    bool workDone = false;
    bool ended = false;
    std::uint64_t index = 0;
    std::size_t slot = 0;
    std::size_t length = 0;
    bool inArea = false;  // the bytes are in the slot's area (read from a pipe)
    int status = 0;       // once ended
  };

  // A worker that stays for the chunks of the input's file, one at a time,
  // so that no chunk pays for a fork, nor for the pages a new process
  // touches afresh. Its two files in memory are its own, and it keeps the
  // memory it holds output in from chunk to chunk.
  struct Process {
    pid_t pid = -1;
    int socket = -1;  // qor's end: orders go out, reports come in
    int outFd = -1;
    int errFd = -1;
    bool idle = true;
    bool alive = true;
  };

  // What qor tells a staying worker of its next chunk: what a forked one
  // has from qor's memory.
  struct ChunkOrder {
    std::uint64_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t firstIndex = 0;
    std::uint64_t linesMerged = 0;
    std::uint64_t selectedMerged = 0;
    std::uint64_t inArea = 0;
  };

 public:
  Workers(int fd, const ChunkPlan& plan, OutputWriter* out, const ChunkWork& work,
          const ChunkMerge& merge)
      : fd_(fd),
        plan_(plan),
        out_(out),
        work_(work),
        merge_(merge),
        output_(out->fd),
        mostHeld_(HeldBytes(plan.chunkBytes)) {
    // N chunks at work and N more done, waiting for their turn at the
    // output, at most: one slot more than that, so that the slot a chunk
    // takes was last used by a chunk whose next chunk has ended, and so has
    // taken from it whatever passes from chunk to chunk.
    slotCount_ = 2 * plan.workers + 1;
    slotsSize_ = slotCount_ * sizeof(Slot);
    void* shared =
        mmap(nullptr, slotsSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    slots_ = shared == MAP_FAILED ? nullptr : static_cast<Slot*>(shared);
    outFiles_.assign(slotCount_, -1);
    errFiles_.assign(slotCount_, -1);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    Abandon();
    EndPool();
    if (slots_ != nullptr) munmap(slots_, slotsSize_);
    if (areas_ != nullptr) munmap(areas_, areaBytes_ * slotCount_);
    for (const int fd : outFiles_) {
      if (fd >= 0) close(fd);
    }
    for (const int fd : errFiles_) {
      if (fd >= 0) close(fd);
    }
  }

  // Before the first chunk of bytes that qor reads (from a pipe), and before
  // any worker has been started: an area of memory shared with the workers
  // for each slot, into which qor reads a chunk that a staying worker then
  // takes from there, so that the chunk costs neither a fork nor the
  // copies of pages that a fork makes qor pay as it reads on. An area holds
  // twice a chunk; a longer one goes to a worker forked for it. None where
  // the memory cannot be had, or workers run already (the rest of a file
  // that grew).
  void MakeAreas(std::size_t chunkBytes) {
    if (slots_ == nullptr || !pool_.empty() || areas_ != nullptr) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = (1 + 2 * chunkBytes + page - 1) / page * page;
    // Many workers on a 32-bit target: more room than there are addresses.
    if (slotCount_ > SIZE_MAX / bytes) return;
    void* room = mmap(nullptr, bytes * slotCount_, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return;
    areas_ = static_cast<char*>(room);
    areaBytes_ = bytes;
  }

  // The area of the next chunk's slot as *into, `size` bytes of it (the
  // spare byte and the chunk), which into never frees; false when there is
  // none or the chunk is too long for it.
  bool TakeArea(std::size_t size, ReadBuffer* into) const {
    if (areas_ == nullptr || size > areaBytes_) return false;
    into->Adopt(AreaOf(static_cast<std::size_t>(index_ % slotCount_)), size);
    return true;
  }

  char* AreaOf(std::size_t slot) const { return areas_ + slot * areaBytes_; }

  // Hands a chunk to a worker, once one is free: bytes read already (in
  // the next slot's area where inArea), or (bytes null) `length` bytes of
  // the file at `offset`, which the worker reads itself. False when the
  // input stops (see end()).
  bool Dispatch(ReadBuffer* bytes, std::uint64_t offset, std::size_t length, bool inArea = false) {
    // What qor has buffered goes before the first chunk's output.
    if (!Flush(out_)) {
      end_ = ChunksEnd::WriteError;
      return false;
    }
    // A worker that has done its chunk frees a core, whether or not its
    // turn at the output has come.
    while (working_ == plan_.workers) WaitForWorkDone();
    while (flight_.size() >= 2 * plan_.workers) {
      Reap(&flight_.front());
      reaped_.push_back(flight_.front());
      flight_.pop_front();
    }
    InFlight f;
    f.index = index_++;
    f.slot = static_cast<std::size_t>(f.index % slotCount_);
    f.length = length;
    f.inArea = inArea;
    if (slots_ != nullptr) {
      Slot* slot = &slots_[f.slot];
      slot->summary = ChunkSummary{};
      slot->counted.store(0, std::memory_order_relaxed);
      slot->based.store(0, std::memory_order_relaxed);
      slot->selectedBased.store(0, std::memory_order_relaxed);
      slot->written.store(0, std::memory_order_relaxed);
      slot->stopAfter = false;
    }
    // A chunk of the file, or one in its slot's area, goes to a worker that
    // stays for the input's chunks; other bytes read already go to a worker
    // forked for them, which has them from qor's memory.
    if (slots_ != nullptr && (bytes == nullptr || inArea) && Order(&f, offset)) {
      Dispatched(f);
      return WriteReaped();
    }
    if (slots_ != nullptr) {
      // Each slot keeps its two files from chunk to chunk, so that their
      // pages are written over, not made anew for every chunk.
      if (outFiles_[f.slot] < 0) outFiles_[f.slot] = memfd_create("qor-chunk-output", MFD_CLOEXEC);
      if (errFiles_[f.slot] < 0)
        errFiles_[f.slot] = memfd_create("qor-chunk-messages", MFD_CLOEXEC);
      f.outFd = outFiles_[f.slot];
      f.errFd = errFiles_[f.slot];
      if (f.outFd >= 0) lseek(f.outFd, 0, SEEK_SET);
      if (f.errFd >= 0) lseek(f.errFd, 0, SEEK_SET);
    }
    int ends[2] = {-1, -1};
    if (f.outFd >= 0 && f.errFd >= 0 &&
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      f.reports = ends[0];
      f.pid = fork();
    }
    if (f.pid == 0) {
      CloseInherited();
      close(ends[0]);
      try {
        RunChunk(bytes, offset, f, ends[1]);
      } catch (const std::bad_alloc&) {
        _exit(kWorkerWithoutMemory);
      }
      _exit(0);
    }
    if (ends[1] >= 0) close(ends[1]);
    if (f.pid < 0) {
      // No worker to be had (no memory, or the process limit): the chunk is
      // done here, after those before it.
      if (f.reports >= 0) close(f.reports);
      f.reports = -1;
      CloseFiles(&f);
      return DoHere(bytes, offset, f);
    }
    Dispatched(f);
    return WriteReaped();
  }

  // The chunk is at work; the chunks whose workers have ended are written
  // by the caller.
  void Dispatched(const InFlight& f) {
    flight_.push_back(f);
    ++working_;
    while (!flight_.empty() && Ended(&flight_.front())) {
      reaped_.push_back(flight_.front());
      flight_.pop_front();
    }
  }

  // Waits for the chunks in flight and writes them. False when the input
  // stops.
  bool Drain() {
    if (!WriteReaped()) return false;
    while (!flight_.empty()) {
      Reap(&flight_.front());
      reaped_.push_back(flight_.front());
      flight_.pop_front();
      if (!WriteReaped()) return false;
    }
    return true;
  }

  ChunksEnd end() const { return end_; }
  const std::string& error() const { return error_; }

 private:
  // Maps a chunk of the file, after a spare byte (the file's byte before
  // it, or a page of its own at the file's start); false when it cannot be
  // mapped. Only a worker maps; the mapping is kept in mapped_, which the
  // buffer never frees, until the chunk is done.
  bool MapChunk(ReadBuffer* into, std::uint64_t offset, std::size_t length) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t aligned = offset / page * page;
    const auto lead = static_cast<std::size_t>(offset - aligned);
    // The mapping takes whole pages: room for all of them.
    const std::size_t pages = (lead + length + page - 1) / page * page;
    void* room =
        mmap(nullptr, page + pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    char* base = static_cast<char*>(room) + page;
    if (mmap(base, lead + length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd_,
             static_cast<off_t>(aligned)) == MAP_FAILED) {
      const int why = errno;
      munmap(room, page + pages);
      errno = why;
      return false;
    }
    mapped_ = room;
    mappedSize_ = page + pages;
    into->Adopt(base + lead - 1, length + 1);
    return true;
  }

  // Reads a chunk of the file; false with errno set.
  bool ReadChunk(ReadBuffer* into, std::uint64_t offset, std::size_t length) {
    if (!into->Resize(length + 2)) {
      errno = ENOMEM;
      return false;
    }
    std::size_t done = 0;
    while (done < length) {
      const ssize_t got =
          pread(fd_, into->data() + 1 + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;  // the file became shorter
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  // Waits until at least one of the workers at work has done its chunk.
  void WaitForWorkDone() {
    std::vector<struct pollfd> waits;
    for (const InFlight& f : flight_) {
      if (!f.workDone) waits.push_back({f.reports, POLLIN, 0});
    }
    if (waits.empty()) {
      working_ = 0;
      return;
    }
    while (poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
    }
    for (InFlight& f : flight_) {
      for (const struct pollfd& w : waits) {
        if (w.fd == f.reports && w.revents != 0) TakeReports(&f, false);
      }
    }
  }

  void WorkDone(InFlight* f) {
    if (f->workDone) return;
    f->workDone = true;
    --working_;
  }

  // Reads what a worker tells of its chunk, waiting for its end or not.
  void TakeReports(InFlight* f, bool wait) {
    while (!f->ended) {
      char told[2];
      const ssize_t got = recv(f->reports, told, sizeof told, wait ? 0 : MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got <= 0) {
        // The worker is gone before the chunk's end: how it ended tells
        // why, and an exit that looks clean is a failure all the same.
        while (waitpid(f->pid, &f->status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(f->status) && WEXITSTATUS(f->status) == 0) f->status = 1 << 8;
        if (f->process != kForked) {
          pool_[f->process].alive = false;
          close(pool_[f->process].socket);
          pool_[f->process].socket = -1;
        } else {
          close(f->reports);
        }
        f->reports = -1;
        f->ended = true;
        WorkDone(f);
        return;
      }
      for (ssize_t i = 0; i < got; ++i) {
        WorkDone(f);
        if (told[i] != 'e') continue;
        f->ended = true;
        if (f->process != kForked) {
          f->status = 0;
          pool_[f->process].idle = true;
        } else {
          // It exits at once.
          while (waitpid(f->pid, &f->status, 0) < 0 && errno == EINTR) {
          }
          close(f->reports);
        }
        f->reports = -1;
      }
    }
  }

  // Whether a chunk has ended, without waiting.
  bool Ended(InFlight* f) {
    TakeReports(f, false);
    return f->ended;
  }

  // Gives the chunk to a staying worker, one made anew when none is idle;
  // false when none can be had.
  bool Order(InFlight* f, std::uint64_t offset) {
    std::size_t chosen = pool_.size();
    std::size_t alive = 0;
    for (std::size_t i = 0; i < pool_.size(); ++i) {
      if (!pool_[i].alive) continue;
      ++alive;
      if (pool_[i].idle && chosen == pool_.size()) chosen = i;
    }
    // As many as there are chunks in flight at most.
    if (chosen == pool_.size() && (alive >= 2 * plan_.workers || !Enlist())) return false;
    Process* p = &pool_[chosen];
    f->process = chosen;
    f->pid = p->pid;
    f->reports = p->socket;
    f->outFd = p->outFd;
    f->errFd = p->errFd;
    ChunkOrder order;
    order.index = f->index;
    order.offset = offset;
    order.length = f->length;
    order.firstIndex = firstIndex_;
    order.linesMerged = linesMerged_;
    order.selectedMerged = selectedMerged_;
    order.inArea = f->inArea ? 1 : 0;
    p->idle = false;
    if (send(p->socket, &order, sizeof order, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof order)) {
      // The worker is gone: its end tells how, in the chunk's turn.
      shutdown(p->socket, SHUT_WR);
    }
    return true;
  }

  // Starts one more staying worker; false when it cannot be had.
  bool Enlist() {
    Process p;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    p.outFd = memfd_create("qor-chunk-output", MFD_CLOEXEC);
    p.errFd = memfd_create("qor-chunk-messages", MFD_CLOEXEC);
    if (p.outFd >= 0 && p.errFd >= 0) p.pid = fork();
    if (p.pid == 0) {
      CloseInherited();
      close(ends[0]);
      Serve(ends[1], p);
    }
    close(ends[1]);
    // The worker has them; qor needs them not.
    if (p.outFd >= 0) close(p.outFd);
    if (p.errFd >= 0) close(p.errFd);
    p.outFd = p.errFd = -1;
    if (p.pid < 0) {
      close(ends[0]);
      return false;
    }
    p.socket = ends[0];
    pool_.push_back(p);
    return true;
  }

  // In a new worker: qor's ends of the other workers' sockets are closed,
  // so that each worker sees its own end when qor closes it.
  void CloseInherited() {
    for (Process& p : pool_) {
      if (p.socket >= 0) close(p.socket);
      p.socket = -1;
    }
    for (InFlight& f : flight_) {
      if (f.process == kForked && f.reports >= 0) close(f.reports);
    }
  }

  // Ends the staying workers, which are idle: each sees its socket closed.
  void EndPool() {
    for (Process& p : pool_) {
      if (!p.alive) continue;
      close(p.socket);
      p.socket = -1;
    }
    for (Process& p : pool_) {
      if (!p.alive) continue;
      while (waitpid(p.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      p.alive = false;
    }
  }

  // In a staying worker: does chunk after chunk until qor closes the socket.
  [[noreturn]] void Serve(int socket, const Process& self) {
    StartWorker();
    const int standardError = dup(STDERR_FILENO);
    for (;;) {
      ChunkOrder order;
      std::size_t got = 0;
      while (got < sizeof order) {
        const ssize_t n =
            recv(socket, reinterpret_cast<char*>(&order) + got, sizeof order - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(0);
        got += static_cast<std::size_t>(n);
      }
      firstIndex_ = order.firstIndex;
      linesMerged_ = order.linesMerged;
      selectedMerged_ = order.selectedMerged;
      InFlight f;
      f.index = order.index;
      f.slot = static_cast<std::size_t>(order.index % slotCount_);
      f.length = static_cast<std::size_t>(order.length);
      f.inArea = order.inArea != 0;
      f.outFd = self.outFd;
      f.errFd = self.errFd;
      lseek(f.outFd, 0, SEEK_SET);
      lseek(f.errFd, 0, SEEK_SET);
      try {
        RunChunk(nullptr, order.offset, f, socket);
      } catch (const std::bad_alloc&) {
        _exit(kWorkerWithoutMemory);
      }
      // As it was before the chunk.
      if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
      mapped_ = nullptr;
      if (messages_ >= 0) close(messages_);
      messages_ = -1;
      dup2(standardError, STDERR_FILENO);
      held_ = false;
      stopped_ = false;
      ForgetHeld();
      spilled_ = false;
      out_->fd = output_;
      out_->divert = nullptr;
      out_->putNumber = nullptr;
    }
  }

  // In a worker, once: the signals that remove an in-place edit's new file
  // are qor's to handle: a worker writes into that file, but never removes
  // it.
  void StartWorker() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ}) {
      struct sigaction was;
      if (sigaction(s, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) std::signal(s, SIG_DFL);
    }
    worker_ = this;
    heldInMemory_ = true;
    // The lists of held parts have room for the output of a chunk twice
    // its size before any chunk. A list that grew while a chunk runs would
    // take its new block from the top of the heap and stay there, above the
    // block the library takes and frees for each line: that block could
    // then no longer fall back into the top, and every line's request
    // would split a free block (measured: 12 times as many of those splits
    // on replace, a few percent of its time). A larger output grows them
    // by doubling, once; they keep their room from chunk to chunk.
    try {
      const std::size_t parts =
          std::min<std::size_t>(2 * (plan_.chunkBytes / kWriteBuffer) + 16, 16 * 1024);
      heldParts_.reserve(parts);
      spareParts_.reserve(parts);
    } catch (const std::exception&) {
      // They grow as needed.
    }
  }

  static void Tell(int socket, char what) {
    while (send(socket, &what, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }

  // In a worker: does one chunk, tells qor when it is done and when it has
  // ended.
  void RunChunk(ReadBuffer* given, std::uint64_t offset, const InFlight& f, int socket) {
    if (worker_ == nullptr) StartWorker();
    Slot* slot = &slots_[f.slot];
    chunk_ = &f;
    out_->used = 0;
    out_->error = 0;
    if (f.index != firstIndex_ || !plan_.outputAsItComes) {
      // Held until the chunks before it are written.
      held_ = true;
      messages_ = dup(STDERR_FILENO);
      dup2(f.errFd, STDERR_FILENO);
      out_->fd = f.outFd;
      if (plan_.outputAsItComes) out_->divert = Hold;
    }
    ReadBuffer own;
    ReadBuffer* bytes = given;
    if (bytes == nullptr && f.inArea) {
      // qor's to reuse once the chunk has ended.
      own.Adopt(AreaOf(f.slot), f.length + 1);
      DoChunk(&own, f, socket);
      return;
    }
    if (bytes == nullptr) {
      bytes = &own;
      const bool mapped = MapChunk(bytes, offset, f.length);
      if (!mapped && !ReadChunk(bytes, offset, f.length)) {
        slot->summary.readError = errno;
        slot->summary.stopInput = true;
        // Nothing after it is written: those waiting for its lines wait
        // no more.
        Raise(&slot->counted);
        Raise(&slot->based);
        PassTurn(slot, true);
        Tell(socket, 'e');
        return;
      }
    }
    DoChunk(bytes, f, socket);
  }

  void DoChunk(ReadBuffer* bytes, const InFlight& f, int socket) {
    Slot* slot = &slots_[f.slot];
    Chunk chunk{bytes, f.length, 0, f.index, {}, {}};
    const bool linesAfter = plan_.countLines && plan_.linesAfter;
    baseKnown_ = false;
    markers_.clear();
    if (linesAfter) {
      chunk.waitLinesBefore = [this] { return LinesBefore(); };
      out_->putNumber = PutLineNumber;
      // Written straight out: the lines before it are qor's count.
      if (!held_) LinesBefore();
    } else if (plan_.countLines) {
      slot->lines = CountByte(bytes->data() + 1, f.length, plan_.lineEnd);
      Raise(&slot->counted);
      if (f.index != firstIndex_) {
        const Slot& before = slots_[(f.index - 1) % slotCount_];
        WaitFor(before.counted);
        WaitFor(before.based);
        slot->linesBefore = before.linesBefore + before.lines;
      } else {
        slot->linesBefore = linesMerged_;
      }
      Raise(&slot->based);
      chunk.linesBefore = slot->linesBefore;
    }
    chunk.passSelected = [this, slot, &f](std::uint64_t mine) {
      if (slot->selectedBased.load(std::memory_order_acquire) != 0) return slot->selectedBefore;
      slot->selected = mine;
      if (f.index != firstIndex_) {
        const Slot& before = slots_[(f.index - 1) % slotCount_];
        WaitFor(before.selectedBased);
        slot->selectedBefore = before.selectedBefore + before.selected;
      } else {
        slot->selectedBefore = selectedMerged_;
      }
      Raise(&slot->selectedBased);
      return slot->selectedBefore;
    };
    ChunkSummary* summary = &slot->summary;
    work_(chunk, summary);
    if (!Flush(out_) && summary->writeError == 0) summary->writeError = out_->error;
    // The core is free for the next chunk. It is told before the count
    // below is passed on, which waits for the chunk before this one to have
    // done its work: told after it, every chunk held its core until the one
    // before it was done, and the cores stood idle behind the chunk whose
    // turn it was (which works slower, writing as it goes).
    Tell(socket, 'w');
    // The chunks after this one may wait for it.
    chunk.passSelected(0);
    if (linesAfter) {
      slot->lines = summary->linesCounted ? summary->lines
                                          : CountByte(bytes->data() + 1, f.length, plan_.lineEnd);
      slot->linesBefore = LinesBefore();
      Raise(&slot->counted);
      Raise(&slot->based);
    }
    if (held_) {
      WaitForTurn();
      bool go = false;
      TurnCame(&go);
      WriteHeld(go);
      if (out_->error != 0 && summary->writeError == 0) summary->writeError = out_->error;
    }
    out_->putNumber = nullptr;
    PassTurn(slot, stopped_ || summary->stopRun || summary->stopInput || summary->writeError != 0 ||
                       summary->readError != 0);
    Tell(socket, 'e');
  }

  // In a worker counting its lines after the work: the lines before its
  // chunk, once the chunks before it have counted theirs.
  std::uint64_t LinesBefore() {
    if (!baseKnown_) {
      if (chunk_->index == firstIndex_) {
        base_ = linesMerged_;
      } else {
        const Slot& before = slots_[(chunk_->index - 1) % slotCount_];
        WaitFor(before.based);
        base_ = before.linesBefore + before.lines;
      }
      baseKnown_ = true;
    }
    return base_;
  }

  // A line number of a chunk whose lines are counted after the work: put
  // at once where the lines before it are known, else marked where it goes
  // in the output held in memory.
  static bool PutLineNumber(OutputWriter* out, std::uint64_t value) {
    Workers* w = worker_;
    if (!w->baseKnown_) {
      try {
        w->markers_.push_back({w->heldBytes_ + out->used, value});
        return true;
      } catch (const std::exception&) {
        // No room for the mark: the number is put once they are known.
        w->LinesBefore();
      }
    }
    char digits[24];
    const auto converted = std::to_chars(digits, digits + sizeof digits, w->base_ + value);
    return Put(out, std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
  }

  // Writes what is held in memory and then `extra`, with the marked line
  // numbers put in (the lines before the chunk known), to `to`; false with
  // errno set when a write fails. The memory is empty after it.
  bool WriteResolved(int to, const char* extra, std::size_t extraSize) {
    static char joined[64 * 1024];
    std::size_t used = 0;
    bool ok = true;
    const auto flush = [&] {
      ok = ok && WriteAllTo(to, joined, used);
      used = 0;
    };
    const auto emit = [&](const char* bytes, std::size_t size) {
      if (size >= sizeof joined) {
        flush();
        ok = ok && WriteAllTo(to, bytes, size);
        return;
      }
      if (size > sizeof joined - used) flush();
      std::memcpy(joined + used, bytes, size);
      used += size;
    };
    // The held parts and then extra, walked once, up to an offset in
    // them all.
    std::size_t part = 0;
    std::size_t inPart = 0;
    std::size_t at = 0;
    const auto emitUpTo = [&](std::size_t end) {
      while (at < end) {
        const bool held = part < heldParts_.size();
        const char* bytes = held ? heldParts_[part].bytes.data() : extra;
        const std::size_t length = held ? heldParts_[part].length : extraSize;
        const std::size_t size = std::min(end - at, length - inPart);
        emit(bytes + inPart, size);
        at += size;
        inPart += size;
        if (held && inPart == length) {
          ++part;
          inPart = 0;
        }
      }
    };
    for (const Marker& m : markers_) {
      emitUpTo(m.at);
      char digits[24];
      const auto converted = std::to_chars(digits, digits + sizeof digits, base_ + m.value);
      emit(digits, static_cast<std::size_t>(converted.ptr - digits));
    }
    emitUpTo(heldBytes_ + extraSize);
    flush();
    ForgetHeld();
    return ok;
  }

  // The held parts become spares for the next output held.
  void ForgetHeld() {
    for (HeldPart& p : heldParts_) spareParts_.push_back(std::move(p.bytes));
    heldParts_.clear();
    heldBytes_ = 0;
    markers_.clear();
  }

  // In a worker: whether the chunks before this one are written; *go then
  // tells whether this one's output follows them (not when the run stops
  // before it).
  bool TurnCame(bool* go) const {
    if (chunk_->index == firstIndex_) {
      *go = true;
      return true;
    }
    const Slot& before = slots_[(chunk_->index - 1) % slotCount_];
    if (before.written.load(std::memory_order_acquire) == 0) return false;
    *go = !before.stopAfter;
    return true;
  }

  // In a worker: waits until the chunks before this one are written.
  void WaitForTurn() const {
    if (chunk_->index != firstIndex_) WaitFor(slots_[(chunk_->index - 1) % slotCount_].written);
  }

  // In a worker whose turn has come: writes what it held, its output and
  // then its messages, and writes straight to qor's output and standard
  // error from then on; or, when the run stops before the chunk, writes
  // nothing of it.
  // `extra` is output that comes after what was held.
  void WriteHeld(bool go, const char* extra = nullptr, std::size_t extraSize = 0) {
    held_ = false;
    out_->divert = nullptr;
    if (!go) {
      stopped_ = true;
      out_->divert = Discard;
      return;
    }
    if (plan_.countLines && plan_.linesAfter) LinesBefore();
    if (!spilled_ && plan_.outputAsItComes) {
      if (!WriteResolved(output_, extra, extraSize)) out_->error = errno;
    } else if (!WriteResolved(output_, nullptr, 0) || !CopyFile(chunk_->outFd, output_) ||
               !WriteAllTo(output_, extra, extraSize)) {
      // Held in the file: all of it once the memory could hold no more, or
      // all where the work cuts its output after the chunk.
      out_->error = errno;
    }
    CopyFile(chunk_->errFd, messages_);
    dup2(messages_, STDERR_FILENO);
    close(messages_);
    messages_ = -1;
    out_->fd = output_;
  }

  // A held worker's writes: kept until its turn comes, then written straight
  // out after what it kept.
  static bool Hold(OutputWriter* out, const char* bytes, std::size_t size) {
    if (size == 0) return true;
    // Past the most it may hold, the worker waits for its turn instead.
    if (worker_->heldBytes_ + size > worker_->mostHeld_) worker_->WaitForTurn();
    bool go = false;
    if (worker_->TurnCame(&go)) {
      if (!go) {
        worker_->WriteHeld(go);
        return out->divert(out, bytes, size);
      }
      worker_->WriteHeld(go, bytes, size);
      return out->error == 0;
    }
    if (worker_->HoldInMemory(bytes, size)) return out->error == 0;
    if (WriteAllTo(worker_->chunk_->outFd, bytes, size)) return true;
    out->error = errno;
    return false;
  }

  // A worker holds its output in memory, in parts: the output buffer
  // itself once full (a spare one takes its place, so the bytes are not
  // copied), or a copy of a piece larger than it. A staying worker keeps
  // the parts from chunk to chunk, so that their pages are there already.
  // Where memory is short, what is held goes into the file in memory, its
  // numbers put in once the lines before the chunk are known, and the rest
  // after it.
  bool HoldInMemory(const char* bytes, std::size_t size) {
    if (!heldInMemory_ || spilled_) return false;
    try {
      // What may fail comes before anything changes. The list grows by
      // doubling, so that it is seldom moved mid-chunk (see StartWorker).
      if (heldParts_.size() == heldParts_.capacity()) {
        heldParts_.reserve(2 * heldParts_.capacity() + 1);
      }
      HeldPart held;
      held.length = size;
      if (bytes == out_->buffer.data() && size <= out_->buffer.size()) {
        std::vector<char> spare = Spare(out_->buffer.size());
        held.bytes.swap(out_->buffer);
        out_->buffer.swap(spare);
      } else {
        held.bytes = Spare(size);
        std::memcpy(held.bytes.data(), bytes, size);
      }
      heldParts_.push_back(std::move(held));
      heldBytes_ += size;
      return true;
    } catch (const std::exception&) {
      spilled_ = true;
      if (plan_.countLines && plan_.linesAfter) LinesBefore();
      if (!WriteResolved(chunk_->outFd, bytes, size)) out_->error = errno;
      return true;
    }
  }

  // A spare part of at least `size` bytes, or a new one.
  std::vector<char> Spare(std::size_t size) {
    for (std::size_t i = spareParts_.size(); i-- > 0;) {
      if (spareParts_[i].size() >= size) {
        std::vector<char> found = std::move(spareParts_[i]);
        spareParts_.erase(spareParts_.begin() + static_cast<std::ptrdiff_t>(i));
        return found;
      }
    }
    return std::vector<char>(size);
  }

  // The writes of a chunk after the one the run stops at.
  static bool Discard(OutputWriter*, const char*, std::size_t) { return true; }

  static void PassTurn(Slot* slot, bool stop) {
    slot->stopAfter = stop;
    Raise(&slot->written);
  }

  bool DoHere(ReadBuffer* given, std::uint64_t offset, const InFlight& f) {
    if (!Drain()) return false;
    ReadBuffer own;
    ReadBuffer* bytes = given;
    if (bytes == nullptr) {
      bytes = &own;
      if (!ReadChunk(bytes, offset, f.length)) {
        error_ = std::strerror(errno);
        end_ = ChunksEnd::ReadError;
        return false;
      }
    }
    Chunk chunk{bytes, f.length, linesMerged_, f.index, {}, {}};
    std::uint64_t selected = 0;
    chunk.passSelected = [this, &selected](std::uint64_t mine) {
      selected = mine;
      return selectedMerged_;
    };
    if (plan_.countLines) linesMerged_ += CountByte(bytes->data() + 1, f.length, plan_.lineEnd);
    // The next chunk, forked, takes its line numbers from qor.
    firstIndex_ = f.index + 1;
    ChunkSummary summary;
    work_(chunk, &summary);
    selectedMerged_ += selected;
    if (plan_.progress != nullptr) plan_.progress->Advance(chunk.length);
    if (summary.writeError != 0 || out_->error != 0) {
      if (out_->error == 0) out_->error = summary.writeError;
      end_ = ChunksEnd::WriteError;
      return false;
    }
    return merge_(summary);
  }

  // Waits for a worker's end.
  void Reap(InFlight* f) { TakeReports(f, true); }

  // Writes the chunks whose workers have ended, in input order.
  bool WriteReaped() {
    while (!reaped_.empty()) {
      const InFlight f = reaped_.front();
      reaped_.pop_front();
      if (!WriteChunk(f)) return false;
    }
    return true;
  }

  // Writes a chunk done by a worker that has ended: its output, its
  // messages, what it tells. False when the input stops.
  bool WriteChunk(InFlight f) {
    const int status = f.status;
    const Slot& slot = slots_[f.slot];
    const ChunkSummary summary = slot.summary;
    if (plan_.countLines) linesMerged_ = slot.linesBefore + slot.lines;
    if (slot.selectedBased.load(std::memory_order_acquire) != 0) {
      selectedMerged_ = slot.selectedBefore + slot.selected;
    }
    bool ok = true;
    CloseFiles(&f);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) {
      // The worker wrote to a pipe with no reader: qor ends as one core
      // does then.
      Abandon();
      raise(SIGPIPE);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      error_ = WIFSIGNALED(status)
                   ? std::string("a worker was ended by signal ") + std::to_string(WTERMSIG(status))
               : WEXITSTATUS(status) == kWorkerWithoutMemory ? "not enough memory"
                                                             : "a worker failed";
      end_ = ChunksEnd::WorkerFailed;
      Abandon();
      return false;
    }
    if (summary.readError != 0) {
      error_ = std::strerror(summary.readError);
      end_ = ChunksEnd::ReadError;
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
    // A chunk forked once all before it are written takes its line numbers
    // from qor.
    if (flight_.empty()) firstIndex_ = index_;
    return true;
  }

  // Ends the workers of the chunks past the one that stopped the input.
  void Abandon() {
    for (InFlight& f : reaped_) CloseFiles(&f);
    reaped_.clear();
    for (InFlight& f : flight_) {
      if (!f.ended) {
        kill(f.pid, SIGKILL);
        while (waitpid(f.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (f.process != kForked) {
          pool_[f.process].alive = false;
          close(pool_[f.process].socket);
          pool_[f.process].socket = -1;
        } else {
          close(f.reports);
        }
        f.reports = -1;
        f.ended = true;
      }
      WorkDone(&f);
      CloseFiles(&f);
    }
    flight_.clear();
  }

  // The slot keeps them for its next chunk.
  static void CloseFiles(InFlight* f) { f->outFd = f->errFd = -1; }

  int fd_;
  const ChunkPlan& plan_;
  OutputWriter* out_;
  const ChunkWork& work_;
  const ChunkMerge& merge_;
  const int output_;            // qor's output
  const std::size_t mostHeld_;  // bytes of output a worker holds at most
  // In a worker: its chunk, whether it holds its output and messages (and
  // the descriptor of qor's standard error then), whether the run stops
  // before its chunk.
  static inline Workers* worker_ = nullptr;
  const InFlight* chunk_ = nullptr;
  bool held_ = false;
  int messages_ = -1;
  bool stopped_ = false;
  bool heldInMemory_ = false;  // a staying worker
  bool spilled_ = false;       // the held memory could not grow: the rest is in the file
  struct HeldPart {
    std::vector<char> bytes;
    std::size_t length = 0;  // of them, those held
  };
  std::vector<HeldPart> heldParts_;
  std::vector<std::vector<char>> spareParts_;
  std::size_t heldBytes_ = 0;  // in all the parts
  // Line numbers of a chunk counted after the work: the lines before it
  // once known, and where the numbers go in the held output until then.
  struct Marker {
    std::size_t at;
    std::uint64_t value;
  };
  std::vector<Marker> markers_;
  bool baseKnown_ = false;
  std::uint64_t base_ = 0;
  void* mapped_ = nullptr;  // the chunk's mapping
  std::size_t mappedSize_ = 0;
  char* areas_ = nullptr;  // per slot, areaBytes_ each, shared with the workers
  std::size_t areaBytes_ = 0;
  std::vector<Process> pool_;
  Slot* slots_ = nullptr;
  std::size_t slotCount_ = 0;
  std::size_t slotsSize_ = 0;
  std::vector<int> outFiles_;  // per slot
  std::vector<int> errFiles_;
  std::deque<InFlight> flight_;  // running, oldest first
  std::size_t working_ = 0;      // of them, those not done with their chunk
  std::deque<InFlight> reaped_;  // ended, their chunks not yet written
  std::uint64_t index_ = 0;
  std::uint64_t firstIndex_ = 0;      // the first chunk in flight whose line numbers qor gives
  std::uint64_t linesMerged_ = 0;     // lines of the chunks written
  std::uint64_t selectedMerged_ = 0;  // grep's lines selected in the chunks written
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

namespace {

// The size a variable sets, from 1 byte to 1 TiB, or `chosen`.
std::size_t SizeOr(const char* variable, std::size_t chosen) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return chosen;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || value > (1ULL << 40)) return chosen;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::size_t ChunkBytes(std::size_t workers) {
  return SizeOr(kChunkBytesVariable,
                std::clamp(kChunksInFlightBytes / std::max<std::size_t>(workers, 1),
                           kDefaultChunkBytes, kLargestChunkBytes));
}

std::size_t HeldBytes(std::size_t chunkBytes) {
  return SizeOr(kHeldBytesVariable, 2 * chunkBytes);
}

namespace {

// Where the chunk that begins at `from` ends: past the first line end at or
// after from + chunkBytes - 1, or at the file's end. Looked for with small
// reads, so qor reads next to nothing of a file: each worker reads its own
// chunk. Gives 0 when a read fails (errno set).
std::uint64_t CutAfter(int fd, std::uint64_t from, std::uint64_t size, std::size_t chunkBytes,
                       char lineEnd) {
  std::uint64_t at = from + chunkBytes - 1;
  char window[16 * 1024];
  while (at < size) {
    const ssize_t got = pread(fd, window, sizeof window, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) return at;
    const void* found = std::memchr(window, lineEnd, static_cast<std::size_t>(got));
    if (found != nullptr)
      return at + static_cast<std::uint64_t>(static_cast<const char*>(found) - window) + 1;
    at += static_cast<std::uint64_t>(got);
  }
  return size;
}

}  // namespace

ChunksEnd RunInChunks(int fd, const ChunkPlan& plan, OutputWriter* out, const ChunkWork& work,
                      const ChunkMerge& merge, std::string* error) {
  // The most bytes one line may occupy: its text and a CRLF.
  constexpr std::uint64_t kLineRoom = kMaxSourceLength + 2;
  Workers workers(fd, plan, out, work, merge);
  bool firstSeen = false;  // beforeFirst has been called
  // A regular file is cut where it lies, and each worker reads its chunk;
  // what it has grown by since is then read as from a pipe.
  struct stat info;
  const off_t here = lseek(fd, 0, SEEK_CUR);
  if (here >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > here) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    auto offset = static_cast<std::uint64_t>(here);
    // A file too small for four chunks a worker is cut into smaller ones
    // (down to the default size), so that every worker has some.
    const std::size_t chunkBytes = static_cast<std::size_t>(std::min<std::uint64_t>(
        plan.chunkBytes,
        std::max<std::uint64_t>(kDefaultChunkBytes, (size - offset) / (4 * plan.workers))));
    if (plan.beforeFirst) {
      firstSeen = true;
      std::vector<char> first(
          static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kFileReadChunk)));
      const ssize_t got = pread(fd, first.data(), first.size(), here);
      plan.beforeFirst(std::string_view(first.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
    }
    while (offset < size) {
      const std::uint64_t cut = CutAfter(fd, offset, size, chunkBytes, plan.lineEnd);
      if (cut == 0) {
        *error = std::strerror(errno);
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
      // A line longer than any source is left to the reading below, which
      // refuses it as one core does.
      if (cut - offset > kLineRoom) break;
      if (!workers.Dispatch(nullptr, offset, static_cast<std::size_t>(cut - offset))) {
        return workers.end();
      }
      offset = cut;
    }
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      *error = std::strerror(errno);
      return workers.Drain() ? ChunksEnd::ReadError : workers.end();
    }
  }
  // Chunks read by qor are smaller than a file's, so that the areas they
  // pass through stay in the processor's cache as qor writes them and a
  // worker reads them.
  const std::size_t chunkBytes = std::min(plan.chunkBytes, kReadChunkBytes);
  workers.MakeAreas(chunkBytes);
  ReadBuffer next;
  std::size_t carried = 0;  // bytes of a line begun in the last chunk, in next
  for (;;) {
    ReadBuffer bytes;
    // Read into the next slot's area, where there is one.
    const std::size_t want = 1 + std::max(chunkBytes, carried + chunkBytes / 2 + 1);
    bool inArea = workers.TakeArea(want, &bytes);
    if (inArea) {
      if (carried > 0) std::memcpy(bytes.data() + 1, next.data() + 1, carried);
    } else {
      bytes.Swap(next);
      if (bytes.size() < want && !bytes.Resize(want)) {
        *error = "not enough memory for a chunk of " + std::to_string(want) + " bytes";
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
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
            if (!workers.Dispatch(&bytes, 0, whole, inArea)) return workers.end();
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
      // One line longer than the chunk: the chunk grows to hold it, out of
      // the area once the area cannot hold it.
      const auto grown = static_cast<std::size_t>(
          std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(bytes.size()), 1 + kLineRoom));
      if (inArea) {
        ReadBuffer own;
        if (workers.TakeArea(grown, &own)) {
          bytes.Swap(own);
          base = bytes.data();
          continue;
        }
        if (own.Resize(grown)) {
          std::memcpy(own.data(), base, filled);
          inArea = false;
          bytes.Swap(own);
        }
      }
      if (inArea || (bytes.size() < grown && !bytes.Resize(grown))) {
        *error = "not enough memory for a line of " + std::to_string(filled - 1) + " bytes";
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
      base = bytes.data();
    }
    carried = filled - cut;
    if (carried > 0) {
      // Read into after it, unless it goes into an area.
      const std::size_t room =
          1 + (inArea ? carried : std::max(chunkBytes, carried + chunkBytes / 2 + 1));
      if (next.size() < room && !next.Resize(room)) {
        *error = "not enough memory for a chunk";
        return workers.Drain() ? ChunksEnd::ReadError : workers.end();
      }
      std::memcpy(next.data() + 1, base + cut, carried);
    }
    if (cut > 1 && !firstSeen && plan.beforeFirst) {
      firstSeen = true;
      plan.beforeFirst(std::string_view(base + 1, std::min<std::size_t>(cut - 1, kFileReadChunk)));
    }
    if (cut > 1 && !workers.Dispatch(&bytes, 0, cut - 1, inArea)) return workers.end();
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
