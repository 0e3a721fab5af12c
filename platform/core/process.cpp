#include "platform/core/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself: 0, 1 and 2 are filled in order.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      // No /dev/null: a closed standard descriptor still must not be taken
      // by a database, so the process does not run at all.
      if (opened >= 0) ::close(opened);
      ::_exit(125);
    }
  }
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string ErrorText(int err) {
  std::string text = std::strerror(err);
  struct rlimit limit {};
  if (err == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    text += " (files are limited to " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) +
            " bytes: ulimit -f)";
  }
  return text;
}

}  // namespace platform
