/*
 * Opens a named pipe and hands its descriptor to a stream that closes it on destruction, with
 * calls a signal interrupted tried again.
 */
#include "platform/core/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

class PosixStream final : public ByteStream {
 public:
  explicit PosixStream(int fd) : m_fd(fd) {}
  ~PosixStream() override { ::close(m_fd); }
  int Read(void* buf, size_t n, size_t* got) override {
    for (;;) {
      const ssize_t r = ::read(m_fd, buf, n);
      if (r >= 0) {
        *got = static_cast<size_t>(r);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

 private:
  int m_fd;
};

}  // namespace

std::unique_ptr<ByteStream> OpenFifo(const std::string& path, int* err) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = errno;
    return nullptr;
  }
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file tested is the file read; an fstat
  // failure is also reported as EINVAL.
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    *err = EINVAL;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixStream>(fd);
}

}  // namespace platform
