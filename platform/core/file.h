// CFile: the device's file object. A path that begins with a backslash is a
// device path (see Device::HostPath); any other path is a host path.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/filesystem.h"
#include "platform/core/types.h"

class CFileException : public std::exception {
 public:
  enum Cause {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    accessDenied,
    sharingViolation,
    diskFull,
    endOfFile,
    invalidFile
  };

  CFileException() = default;
  // what() is "PATH: the system's reason"; PATH is hostPath when given (the
  // file's real place), else fileName.
  CFileException(int cause, int osError, CString fileName, const std::string& hostPath = std::string());
  // The cause that errno osError stands for.
  static CFileException FromOsError(int osError, CString fileName, const std::string& hostPath = std::string());
  // The same error told in other words: what() is message.
  static CFileException WithMessage(int cause, int osError, CString fileName, std::string message);

  const char* what() const noexcept override { return m_what.c_str(); }

  int m_cause = none;
  int m_lOsError = 0;  // errno
  CString m_strFileName;

 private:
  std::string m_what;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    modeCreate = 0x1000,
    // With modeCreate: readable by its owner only, and never opened through a
    // link put in its place.
    modePrivate = 0x2000,
    // A new file: fails (EEXIST) when anything has the name, a link included.
    modeCreateNew = 0x4000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE (and *pError filled when given) when the file cannot be opened.
  // modeRead shares with other readers; every writing mode shares with nobody.
  BOOL Open(const CString& path, UINT flags, CFileException* pError = nullptr);
  void Close();
  // Closes without raising.
  void Abort();

  ULONGLONG Seek(LONGLONG offset, UINT from);
  ULONGLONG SeekToBegin() { return Seek(0, begin); }
  ULONGLONG GetPosition() const { return m_pos; }
  // Returns the bytes read: fewer than count at the end of the file.
  UINT Read(void* buf, UINT count);
  void Write(const void* buf, UINT count);
  // Writes the n bytes of source at from here, as Write would: in the
  // kernel where the file system can.
  void CopyFrom(CFile& source, ULONGLONG from, ULONGLONG n);
  ULONGLONG GetLength();
  void SetLength(ULONGLONG length);
  // Down to the storage, not just out of this process.
  void Flush();

  // What the open file is, whatever its name now.
  platform::FileId GetIdentity() const;
  // The version of the open file's content now (see platform::FileVersion).
  platform::FileVersion GetVersion() const;
  // Who may read, write and run the file (0644, say). Raises CFileException.
  void SetPermissions(unsigned permissions);

  bool IsOpen() const { return m_handle != nullptr; }
  const CString& GetFilePath() const { return m_path; }
  // The host path behind GetFilePath.
  const std::string& GetHostPath() const { return m_hostPath; }

 private:
  [[noreturn]] void Throw(int err) const;
  void DropBuffers();

  // Reads come through a few cached pages so that the many small seek-and-read
  // calls of a table scan cost memory copies, not system calls.
  static constexpr size_t kPageSize = 16 * 1024;
  static constexpr int kPages = 4;
  struct Page {
    uint64_t start = 0;
    size_t len = 0;
    uint64_t lastUse = 0;
    bool valid = false;
    std::unique_ptr<char[]> data;
  };
  const Page& PageFor(uint64_t pos);

  std::unique_ptr<platform::FileHandle> m_handle;
  CString m_path;
  std::string m_hostPath;
  uint64_t m_pos = 0;
  uint64_t m_useClock = 0;
  Page m_pages[kPages];
  int m_lastPage = 0;  // the page PageFor gave last, the most recently used

};
