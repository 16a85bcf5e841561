// In-place editing; see in_place.h. The backup is a second name for the
// original (a hard link) made before the rename, so that at every moment
// the path names either the whole original or the whole result.
//
// The new file is made with mode 0600 and only then given the original's
// owner, access ACL and mode, in that order, so that no one can open it
// with more access than the original gave them, even for a moment. While
// it exists, its name is in a static buffer that the handler of the
// signals that end a process removes (TERM, INT, HUP, QUIT, ALRM, PIPE,
// XCPU, and XFSZ from a file size limit) before it lets the signal end
// the process as it would have.
#include "tools/qor/in_place.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/qor/quoting.h"

namespace qor {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,
                                  SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};

// The new file's name for the signal handler: written only with the
// ending signals blocked, read only by the handler. A name longer than
// PATH_MAX could not be opened anyway.
char gTempName[PATH_MAX];
volatile sig_atomic_t gTempNameSet = 0;

extern "C" void RemoveTempAndEnd(int signalNumber) {
  // unlink, signal and raise are async-signal-safe. The handler was reset
  // to the default action on entry (SA_RESETHAND), and the raised signal
  // stays blocked until the handler returns, so it then ends the process
  // with the signal's own status.
  if (gTempNameSet != 0) unlink(gTempName);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Catches the ending signals, once per process. A signal that was ignored
// when qor started (nohup, `trap '' XFSZ`) stays ignored.
void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTempAndEnd;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kEndingSignals) {
    struct sigaction was;
    if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

// Blocks the ending signals for its lifetime: the temporary name and the
// file it names change together.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &was_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &was_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t was_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr const char kAccessAcl[] = "system.posix_acl_access";
constexpr const char kSecurityLabel[] = "security.selinux";

enum class Attribute { Present, Absent, Unreadable };

// An extended attribute of a descriptor, its bytes in *value when Present;
// Absent also where the file system keeps none.
Attribute ReadAttribute(int fd, const char* name, std::vector<char>* value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0)
      return errno == ENODATA || errno == ENOTSUP ? Attribute::Absent : Attribute::Unreadable;
    value->resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return Attribute::Present;
    }
    if (errno != ERANGE) return Attribute::Unreadable;  // ERANGE: it grew in between
  }
}

// Takes all access from the owning group's entry of an access ACL, kept as
// the kernel stores it: a 4-byte header, then entries of {le16 tag, le16
// permissions, le32 id}.
void NarrowOwningGroupInAcl(std::vector<char>* acl) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  constexpr unsigned kGroupObject = 0x04;
  for (std::size_t at = kHeader; at + kEntry <= acl->size(); at += kEntry) {
    const unsigned tag = static_cast<unsigned char>((*acl)[at]) |
                         static_cast<unsigned>(static_cast<unsigned char>((*acl)[at + 1])) << 8;
    if (tag == kGroupObject) {
      (*acl)[at + 2] = 0;
      (*acl)[at + 3] = 0;
    }
  }
}

}  // namespace

bool BeginInPlace(const std::string& path, int originalFd, InPlaceFile* file, std::string* error) {
  struct stat info;
  if (fstat(originalFd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = QuoteName(path) + ": not a regular file; only those are edited in place";
    return false;
  }
  const std::string pattern = FolderOf(path) + "/.qor-XXXXXX";
  if (pattern.size() >= sizeof gTempName) {
    *error = "cannot make a temporary file in " + QuoteName(FolderOf(path)) + ": " +
             std::strerror(ENAMETOOLONG);
    return false;
  }
  CatchEndingSignals();
  {
    const EndingSignalsBlocked blocked;
    std::memcpy(gTempName, pattern.c_str(), pattern.size() + 1);
    const int fd = mkostemp(gTempName, O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot make a temporary file in " + QuoteName(FolderOf(path)) + ": " +
               std::strerror(errno);
      return false;
    }
    gTempNameSet = 1;
    file->path = path;
    file->tempPath = gTempName;
    file->fd = fd;
  }
  const int fd = file->fd;
  // The names are quoted before the calls, so that errno is read as the
  // failed call left it.
  const std::string tempName = QuoteName(file->tempPath);
  const std::string aclOf = "the access ACL of " + QuoteName(path);
  const std::string aclRead = "cannot read " + aclOf;
  const std::string aclKept = "cannot give " + tempName + " " + aclOf;
  const auto fail = [&](const std::string& what, int number) {
    *error = what + ": " + std::strerror(number);
    AbandonInPlace(file);
    return false;
  };

  // The owner and group where we may set them; else the file is ours, as
  // with sed, and a group we could not give it gets none of the original
  // group's access, nor does an owner the set-ID bits.
  if (fchown(fd, info.st_uid, info.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // Checked below through what the file now has.
  }
  struct stat made;
  if (fstat(fd, &made) != 0) return fail(tempName, errno);
  const bool sameGroup = made.st_gid == info.st_gid;
  mode_t mode = info.st_mode & 07777;
  if (made.st_uid != info.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!sameGroup) mode &= ~static_cast<mode_t>(S_ISGID);

  // The access ACL as the original has it, or none: a default ACL of the
  // folder must not reach the new file, where the mode below would open
  // its entries' mask.
  std::vector<char> value;
  const Attribute acl = ReadAttribute(originalFd, kAccessAcl, &value);
  if (acl == Attribute::Unreadable) {
    return fail(aclRead, errno);
  }
  if (acl == Attribute::Present) {
    if (!sameGroup) NarrowOwningGroupInAcl(&value);
    if (fsetxattr(fd, kAccessAcl, value.data(), value.size(), 0) != 0) {
      return fail(aclKept, errno);
    }
  } else {
    if (!sameGroup) mode &= ~static_cast<mode_t>(S_IRWXG);
    if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
      return fail(tempName, errno);
    }
  }
  // The security label, as sed keeps it, where we may set it; without it
  // the file has the folder's, as any new file there.
  if (ReadAttribute(originalFd, kSecurityLabel, &value) == Attribute::Present) {
    if (fsetxattr(fd, kSecurityLabel, value.data(), value.size(), 0) != 0) {
      // Kept only where the system lets us.
    }
  }
  // With an ACL, the group bits are its mask, which this keeps.
  if (fchmod(fd, mode) != 0) return fail(tempName, errno);
  return true;
}

bool FinishInPlace(InPlaceFile* file, const std::string& suffix, std::string* error) {
  const auto fail = [&](const std::string& what) {
    *error = what + ": " + std::strerror(errno);
    AbandonInPlace(file);
    return false;
  };
  if (fsync(file->fd) != 0) return fail(QuoteName(file->tempPath));
  const int fd = file->fd;
  file->fd = -1;
  if (close(fd) != 0) return fail(QuoteName(file->tempPath));
  if (!suffix.empty()) {
    const std::string backup = file->path + suffix;
    if (unlink(backup.c_str()) != 0 && errno != ENOENT) return fail(QuoteName(backup));
    if (link(file->path.c_str(), backup.c_str()) != 0) return fail(QuoteName(backup));
  }
  const EndingSignalsBlocked blocked;
  if (rename(file->tempPath.c_str(), file->path.c_str()) != 0) return fail(QuoteName(file->path));
  gTempNameSet = 0;
  file->tempPath.clear();
  return true;
}

void AbandonInPlace(InPlaceFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  const EndingSignalsBlocked blocked;
  if (!file->tempPath.empty()) unlink(file->tempPath.c_str());
  gTempNameSet = 0;
  file->tempPath.clear();
}

void RemoveUnfinishedInPlace() {
  const EndingSignalsBlocked blocked;
  if (gTempNameSet != 0) unlink(gTempName);
  gTempNameSet = 0;
}

}  // namespace qor
