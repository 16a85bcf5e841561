// The standard descriptors; see standard_descriptors.h. The lowest free
// number is the one open() gives, and 0, 1 and 2 are taken in that order,
// so each open lands on the descriptor it is meant for.
#include "tools/qor/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qor {

bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      // Not reached while the lower numbers are open; kept exact anyway.
      const int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

}  // namespace qor
