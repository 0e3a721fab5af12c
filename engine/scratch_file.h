// Bytes kept out of memory until a change takes them: a file without a name
// in the state folder, written through a buffer and read back at any offset.
// Nothing is left behind, whatever ends the process.
#pragma once

#include <vector>

#include "platform/core/file.h"
#include "platform/core/types.h"

namespace pdb {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Appends n bytes; their offset. The file is made on the first call.
  // Raises CFileException.
  ULONGLONG Append(const BYTE* data, size_t n);
  // The n bytes at offset at, into out (its storage reused). Raises
  // CFileException. REQUIRES: [at, at + n) was appended.
  void Read(ULONGLONG at, size_t n, std::vector<BYTE>& out);
  ULONGLONG Size() const { return m_size; }
  // Every byte appended, in the file (made when nothing was appended).
  CFile& File();
  // Forgets everything appended; the file goes.
  void Clear();

 private:
  static constexpr size_t kBuffer = 1 << 20;
  void Open();
  void Flush();

  CFile m_file;
  std::vector<BYTE> m_buffer;   // the bytes after m_flushed
  ULONGLONG m_flushed = 0;
  ULONGLONG m_size = 0;
};

}  // namespace pdb
