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

// Bytes written in order to something that is no plain file: a FIFO, a
// terminal, /dev/null, a socket.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes; 0 or an errno value.
  virtual int Write(const void* buf, size_t n) = 0;
};

// The FIFO, device or socket at path (through links), opened for writing as
// it is: neither created nor emptied, waiting for a FIFO's reader. nullptr
// with *err set otherwise (EINVAL: it is a plain file or a folder).
std::unique_ptr<ByteSink> OpenSink(const std::string& path, int* err);
// Standard output as a sink; it stays open after the sink goes.
std::unique_ptr<ByteSink> StandardOutputSink();

}  // namespace platform
