/*
 * Turns a write past the file-size limit into an ordinary error, and puts errno values into words.
 */
#include "platform/core/process.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string ErrorText(int err) {
  std::string text = std::strerror(err);
  struct rlimit limit {};
  // EFBIG can also come from the file system's own maximum, so an unlimited process gets the plain
  // words.
  if (err == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    text += " (files are limited to " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) +
            " bytes: ulimit -f)";
  }
  return text;
}

}  // namespace platform
