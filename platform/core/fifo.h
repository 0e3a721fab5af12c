// A FIFO (a named pipe, a process substitution's /dev/fd/N) read as a stream:
// bytes in order, no offsets, which the file system seam's files do not offer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to n bytes; *got 0 at the end of the stream. 0 or an errno value.
  virtual int Read(void* buf, size_t n, size_t* got) = 0;
};

// The FIFO at path, opened for reading once a writer has it open; nullptr
// with *err set otherwise (EINVAL: it is no FIFO).
std::unique_ptr<ByteStream> OpenFifo(const std::string& path, int* err);

}  // namespace platform
