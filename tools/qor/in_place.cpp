// In-place editing; see in_place.h. The backup is a second name for the
// original (a hard link) made before the rename, so that at every moment
// the path names either the whole original or the whole result.
#include "tools/qor/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/qor/quoting.h"

namespace qor {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool BeginInPlace(const std::string& path, int originalFd, InPlaceFile* file, std::string* error) {
  struct stat info;
  if (fstat(originalFd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = QuoteName(path) + ": not a regular file; only those are edited in place";
    return false;
  }
  std::string pattern = FolderOf(path) + "/.qor-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot make a temporary file in " + QuoteName(FolderOf(path)) + ": " +
             std::strerror(errno);
    return false;
  }
  file->path = path;
  file->tempPath = name.data();
  file->fd = fd;
  // The owner is kept where we may set it; the mode always.
  if (fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not the owner: the file becomes ours, as with sed.
  }
  if (fchmod(fd, info.st_mode & 07777) != 0) {
    *error = QuoteName(file->tempPath) + ": " + std::strerror(errno);
    AbandonInPlace(file);
    return false;
  }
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
  if (rename(file->tempPath.c_str(), file->path.c_str()) != 0) return fail(QuoteName(file->path));
  file->tempPath.clear();
  return true;
}

void AbandonInPlace(InPlaceFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (!file->tempPath.empty()) unlink(file->tempPath.c_str());
  file->tempPath.clear();
}

}  // namespace qor
