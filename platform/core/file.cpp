/*
 * Gives the program seekable file access over a platform file handle and turns errno values into
 * CFileException. Open resolves the path through the current Device and fills the handle; Read,
 * Write and CopyFrom then work at m_pos and advance it, and raise EBADF when no file is open.
 * Small reads are served from four cached pages, large ones go straight to the handle. Whatever
 * changes the content through this object drops the pages first, so a read after it fetches fresh
 * bytes.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <cstring>

#include "platform/core/device.h"
#include "platform/core/process.h"

namespace {

int CauseOf(int err) {
  switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case EINVAL:
    case ENAMETOOLONG:
    case ENOTDIR: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return CFileException::accessDenied;
    case EBUSY: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    default: return CFileException::genericException;
  }
}

}  // namespace

CFileException::CFileException(int cause, int osError, CString fileName, const std::string& hostPath)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
  // EBUSY gets its own words because the file system's Open reports a refused lock with it.
  m_what = (hostPath.empty() ? m_strFileName.ToHostName() : hostPath) + ": " +
           (osError == EBUSY ? "the file is in use" : platform::ErrorText(osError));
}

CFileException CFileException::FromOsError(int osError, CString fileName, const std::string& hostPath) {
  return CFileException(CauseOf(osError), osError, std::move(fileName), hostPath);
}

CFileException CFileException::WithMessage(int cause, int osError, CString fileName, std::string message) {
  CFileException e(cause, osError, std::move(fileName));
  e.m_what = std::move(message);
  return e;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const CString& path, UINT flags, CFileException* pError) {
  // Whatever was open is closed first, so a failed Open leaves the object closed, not on its
  // former file.
  Abort();
  platform::Device& device = platform::Device::Current();
  std::optional<std::string> host = device.HostPath(path);
  // Stands when HostPath refuses the path: no file system call is made and the cause becomes
  // badPath.
  int err = EINVAL;
  if (host) {
    // The first match wins: modeCreateNew beats modeCreate, and modePrivate has no effect without
    // modeCreate. modeWrite alone also opens for reading.
    platform::OpenMode mode = (flags & modeCreateNew)                      ? platform::OpenMode::kCreateNew
                              : (flags & modeCreate) && (flags & modePrivate) ? platform::OpenMode::kCreatePrivate
                              : (flags & modeCreate)                       ? platform::OpenMode::kCreateReadWrite
                              : (flags & (modeWrite | modeReadWrite)) != 0 ? platform::OpenMode::kReadWrite
                                                                           : platform::OpenMode::kRead;
    m_handle = device.Fs().Open(*host, mode, &err);
  }
  if (!m_handle) {
    if (!pError) return FALSE;
    *pError = CFileException(CauseOf(err), err, path, host.value_or(""));
    platform::FileInfo info;
    // EINVAL also comes from opening something that is not a plain file; a second look, through
    // links as Open does, puts its kind in the message.
    if (host && err == EINVAL && device.Fs().Inspect(*host, true, &info) == 0 && info.kind != platform::FileKind::kFile) {
      *pError = CFileException::WithMessage(CFileException::invalidFile, err, path,
                            *host + ": not a regular file but " + platform::KindName(info.kind));
    }
    return FALSE;
  }
  m_path = path;
  m_hostPath = *host;
  m_pos = 0;
  DropBuffers();
  return TRUE;
}

void CFile::Close() {
  m_handle.reset();
  DropBuffers();
}

void CFile::Abort() { Close(); }

void CFile::Throw(int err) const { throw CFileException(CauseOf(err), err, m_path, m_hostPath); }

void CFile::DropBuffers() {
  // The page memory is kept for reuse; only the contents stop counting.
  for (Page& p : m_pages) p.valid = false;
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!m_handle) Throw(EBADF);
  LONGLONG base = from == begin     ? 0
                  : from == current ? static_cast<LONGLONG>(m_pos)
                                    : static_cast<LONGLONG>(GetLength());
  LONGLONG target = base + offset;
  // Only a target before the start is refused. One past the end is allowed, and a read there
  // returns 0.
  if (target < 0) Throw(EINVAL);
  m_pos = static_cast<uint64_t>(target);
  return m_pos;
}

const CFile::Page& CFile::PageFor(uint64_t pos) {
  // Pages start at multiples of 16384: position 20000 lies in the page at 16384, at offset 3616.
  uint64_t start = pos - pos % kPageSize;
  Page* victim = &m_pages[0];
  for (Page& p : m_pages) {
    if (p.valid && p.start == start) {
      p.lastUse = ++m_useClock;
      m_lastPage = static_cast<int>(&p - m_pages);
      return p;
    }
    // An unused page is taken before a valid one is evicted; with all four valid, the one with the
    // smallest lastUse goes.
    if (!p.valid || (victim->valid && p.lastUse < victim->lastUse)) victim = &p;
  }
  if (!victim->data) victim->data = std::make_unique<char[]>(kPageSize);
  size_t got = 0;
  // Marked invalid before the read, which may overwrite part of it and then fail.
  victim->valid = false;
  if (int err = m_handle->ReadAt(victim->data.get(), kPageSize, start, &got)) Throw(err);
  victim->start = start;
  victim->len = got;
  victim->valid = true;
  victim->lastUse = ++m_useClock;
  m_lastPage = static_cast<int>(victim - m_pages);
  return *victim;
}

UINT CFile::Read(void* buf, UINT count) {
  if (!m_handle) Throw(EBADF);
  char* out = static_cast<char*>(buf);
  // Most reads are a few bytes inside the page the last one used; that page
  // is the most recently used already.
  if (const Page& last = m_pages[m_lastPage];
      count && last.valid && m_pos >= last.start && m_pos - last.start + count <= last.len) {
    std::memcpy(out, last.data.get() + (m_pos - last.start), count);
    m_pos += count;
    return count;
  }
  UINT done = 0;
  // Cached pages are bypassed and stay valid, as nothing in the file changed.
  if (count >= kPageSize) {
    size_t got = 0;
    if (int err = m_handle->ReadAt(out, count, m_pos, &got)) Throw(err);
    m_pos += got;
    return static_cast<UINT>(got);
  }
  // A read may span pages: 10 bytes at 16380 take 4 from the first page and 6 from the next.
  while (done < count) {
    const Page& p = PageFor(m_pos);
    uint64_t inPage = m_pos - p.start;
    if (inPage >= p.len) break;  // end of file
    size_t n = std::min<size_t>(count - done, p.len - inPage);
    std::memcpy(out + done, p.data.get() + inPage, n);
    done += static_cast<UINT>(n);
    m_pos += n;
  }
  return done;
}

void CFile::Write(const void* buf, UINT count) {
  if (!m_handle) Throw(EBADF);
  // Dropped before the write, since one that fails may already have changed some bytes.
  DropBuffers();
  if (int err = m_handle->WriteAt(buf, count, m_pos)) Throw(err);
  m_pos += count;
}

void CFile::CopyFrom(CFile& source, ULONGLONG from, ULONGLONG n) {
  if (!m_handle || !source.m_handle) Throw(EBADF);
  DropBuffers();
  if (int err = m_handle->CopyFrom(*source.m_handle, from, n, m_pos)) Throw(err);
  m_pos += n;
}

platform::FileId CFile::GetIdentity() const {
  if (!m_handle) Throw(EBADF);
  platform::FileId id;
  if (int err = m_handle->Identity(&id)) Throw(err);
  return id;
}

platform::FileVersion CFile::GetVersion() const {
  if (!m_handle) Throw(EBADF);
  platform::FileVersion version;
  if (int err = m_handle->Version(&version)) Throw(err);
  return version;
}

void CFile::SetPermissions(unsigned permissions) {
  if (!m_handle) Throw(EBADF);
  if (int err = m_handle->SetPermissions(permissions)) Throw(err);
}

ULONGLONG CFile::GetLength() {
  if (!m_handle) Throw(EBADF);
  uint64_t size = 0;
  if (int err = m_handle->Size(&size)) Throw(err);
  return size;
}

void CFile::SetLength(ULONGLONG length) {
  if (!m_handle) Throw(EBADF);
  DropBuffers();
  if (int err = m_handle->Truncate(length)) Throw(err);
}

void CFile::Flush() {
  if (!m_handle) Throw(EBADF);
  if (int err = m_handle->Sync()) Throw(err);
}
