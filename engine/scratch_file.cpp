/*
 * Gathers appended bytes in memory and spills them to a temporary file when the buffer would pass
 * kBuffer. Bytes before m_flushed are in the file and the rest in m_buffer, so m_size is their sum
 * between calls. Read joins both parts; the file is opened by the first spill or by File.
 */
#include "engine/scratch_file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "engine/rebuild_journal.h"
#include "platform/core/device.h"

namespace pdb {

ScratchFile::~ScratchFile() { Clear(); }

void ScratchFile::Open() {
  platform::Device& dev = platform::Device::Current();
  CheckDeviceRoot();  // nothing is made in a folder that is then refused
  if (int err = dev.CreateRootDir()) {
    throw CFileException::WithMessage(CFileException::genericException, err, CString(),
                                      "cannot make the folder " + dev.RootDir() + ": " + std::strerror(err));
  }
  static std::atomic<unsigned> serial{0};
  const std::string name = "\\TempQuorvaScratch-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
  CFileException e;
  if (!m_file.Open(CString::FromUtf8(name), CFile::modeCreate | CFile::modePrivate | CFile::modeReadWrite, &e)) throw e;
  // Nameless from here on.
  dev.Fs().Remove(m_file.GetHostPath());
}

void ScratchFile::Flush() {
  if (m_buffer.empty()) return;
  if (!m_file.IsOpen()) Open();
  // Read moves the same file position, so every write seeks first. m_flushed and m_buffer change
  // only once Write has returned, so a raise there drops no buffered bytes.
  m_file.Seek(static_cast<LONGLONG>(m_flushed), CFile::begin);
  m_file.Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
  m_flushed += m_buffer.size();
  m_buffer.clear();
}

ULONGLONG ScratchFile::Append(const BYTE* data, size_t n) {
  const ULONGLONG at = m_size;
  if (m_buffer.size() + n > kBuffer) Flush();
  // The buffer is empty here, as any byte in it would have forced the Flush above, so writing
  // directly keeps the order.
  if (n >= kBuffer) {
    if (!m_file.IsOpen()) Open();
    m_file.Seek(static_cast<LONGLONG>(m_flushed), CFile::begin);
    m_file.Write(data, static_cast<UINT>(n));
    m_flushed += n;
  } else {
    if (m_buffer.capacity() < kBuffer) m_buffer.reserve(kBuffer);
    m_buffer.insert(m_buffer.end(), data, data + n);
  }
  m_size += n;
  return at;
}

void ScratchFile::Read(ULONGLONG at, size_t n, std::vector<BYTE>& out) {
  out.resize(n);
  size_t done = 0;
  if (at < m_flushed) {
    done = static_cast<size_t>(std::min<ULONGLONG>(n, m_flushed - at));
    m_file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    if (m_file.Read(out.data(), static_cast<UINT>(done)) != done) {
      throw CFileException(CFileException::endOfFile, EIO, m_file.GetFilePath(), m_file.GetHostPath());
    }
  }
  // With m_flushed at 1000, 30 bytes at 990 take 10 from the file and 20 from the buffer's start
  // (990 + 10 - 1000 = 0).
  if (done < n) std::memcpy(out.data() + done, m_buffer.data() + (at + done - m_flushed), n - done);
}

CFile& ScratchFile::File() {
  Flush();
  if (!m_file.IsOpen()) Open();
  return m_file;
}

void ScratchFile::Clear() {
  if (m_file.IsOpen()) m_file.Abort();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_flushed = m_size = 0;
}

}  // namespace pdb
