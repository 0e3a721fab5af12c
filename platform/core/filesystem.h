// The seam between the device's file services and the host: everything that
// touches a file's bytes goes through these few calls, so tests can swap in a
// file system that fails or "crashes" at a chosen call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What a file is, whatever its name: the same pair means the same file.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// One version of a file's content: a change by any program (a rewrite in place,
// a rename over it, a truncation) gives another. Times are to the nanosecond.
struct FileVersion {
  FileId id;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};

enum class FileKind { kFile, kFolder, kLink, kFifo, kCharDevice, kBlockDevice, kSocket, kOther };

struct FileInfo {
  FileId id;
  FileKind kind = FileKind::kOther;
  unsigned permissions = 0;  // who may read, write, run it: 0644, say
  long owner = -1;           // the owning user's id; -1 where the file system keeps none
  FileVersion version;       // of what path names (followed or not, as asked)
};

// "a FIFO", "a character device", ...: what a kind of entry is called in a message.
const char* KindName(FileKind kind);

// An open host file. Every call reports failure as an errno value (0 is success).
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Reads up to n bytes at off; *got receives the count (short at the end of the file).
  virtual int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) = 0;
  // Writes all n bytes at off.
  virtual int WriteAt(const void* buf, size_t n, uint64_t off) = 0;
  virtual int Size(uint64_t* size) = 0;
  virtual int Truncate(uint64_t size) = 0;
  virtual int Sync() = 0;
  virtual int Identity(FileId* id) = 0;
  // The version of the open file's content. Where a file system keeps no
  // times, its identity and size.
  virtual int Version(FileVersion* version);
  // Sets who may read, write and run the file (0644, say); nothing to do
  // where the file system keeps no such bits.
  virtual int SetPermissions(unsigned permissions) {
    (void)permissions;
    return 0;
  }
  // Writes the n bytes of source at from here at to; EIO when source ends
  // first. Through ReadAt and WriteAt unless a file system copies faster.
  virtual int CopyFrom(FileHandle& source, uint64_t from, uint64_t n, uint64_t to);
};

// Held until destroyed.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

enum class OpenMode {
  kRead,            // existing file, shared with other readers
  kReadWrite,       // existing file, no other opener
  kCreateReadWrite,  // created or emptied, no other opener
  // As kCreateReadWrite, but readable by its owner only, and never through a
  // link put in its place (ELOOP).
  kCreatePrivate,
  // A new file, no other opener: EEXIST when anything has the name, a link included.
  kCreateNew,
};

// True for the modes that may make a file or empty one.
inline bool Creates(OpenMode mode) { return mode != OpenMode::kRead && mode != OpenMode::kReadWrite; }

enum class EntryKind {
  kFile,          // a file, or anything else that is not a folder
  kFolder,
  kLinkToFolder,  // a symbolic link whose target is a folder
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr with *err set when the file cannot be opened (EINVAL: it is no
  // plain file), or another opener holds it in a way the mode does not share.
  virtual std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* err) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Puts the file from in place of to, in one step: to is its old or its new self.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // What is at path: the entry itself, or where a link leads when follow is
  // true (a link to a folder is then a kFolder). ENOENT when there is none,
  // ENOTDIR when a folder on the way is not one.
  virtual int Inspect(const std::string& path, bool follow, FileInfo* info) = 0;
  // Makes one folder, for its owner only; EEXIST when an entry of that name is there already.
  virtual int CreateDir(const std::string& path) = 0;
  // Makes a rename or a removal in the folder of path durable.
  virtual int SyncFolderOf(const std::string& path) = 0;
  // An exclusive lock on the folder at path, against every other holder in
  // this process or another; released when the holder ends, even by a crash.
  // Waits up to waitMs for another holder. nullptr with *err set otherwise
  // (EWOULDBLOCK: still held elsewhere).
  virtual std::unique_ptr<FolderLock> LockFolder(const std::string& path, int waitMs, int* err);
  // The entries of the folder at path but "." and "..", in no given order.
  virtual int ListFolder(const std::string& path, std::vector<FolderEntry>* entries);
  // The absolute path of an existing entry, with every link and "." or ".."
  // resolved.
  virtual int FullPath(const std::string& path, std::string* full);

  // The host's own files.
  static FileSystem& Posix();
};

// Makes path and its missing parents through fs; 0 when it is there already.
int CreateDirs(FileSystem& fs, const std::string& path);

}  // namespace platform
