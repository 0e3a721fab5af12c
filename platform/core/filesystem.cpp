/*
 * Does the work on the host's files with POSIX calls: regular files by descriptor, folders, locks,
 * FIFOs and output streams. A successful PosixFileSystem::Open hands back a handle that owns both
 * the descriptor and an flock on it, so destroying the handle closes the file and gives up the
 * lock. Reads and writes on such a handle name their offset, so it has no position of its own. The
 * file and folder calls report errors as errno values, returned or set through err beside a null
 * pointer. The general FileHandle::CopyFrom near the end is what PosixHandle falls back on.
 */
#include "platform/core/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/core/fifo.h"
#include "platform/core/process.h"

namespace platform {
namespace {

// Both times become one count of nanoseconds, so 2 s and 5 ns is 2000000005. The change time moves
// on a write even when a program sets the modification time back.
FileVersion VersionOf(const struct stat& st) {
  return {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

class PosixHandle final : public FileHandle {
 public:
  explicit PosixHandle(int fd) : m_fd(fd) {}
  ~PosixHandle() override { ::close(m_fd); }  // also drops the flock

  // pread may give less than asked, so the loop runs until n bytes, the end or an error. With a
  // return of 0, *got below n therefore means the end of the file.
  int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(m_fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return errno;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return 0;
  }

  // On an error, the bytes written before it stay in the file and their number is not reported.
  int WriteAt(const void* buf, size_t n, uint64_t off) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(m_fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<size_t>(r);
    }
    return 0;
  }

  int Size(uint64_t* size) override {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  int Truncate(uint64_t size) override { return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 ? 0 : errno; }
  int Sync() override { return ::fsync(m_fd) == 0 ? 0 : errno; }

  int Identity(FileId* id) override {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return errno;
    *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return 0;
  }

  int Version(FileVersion* version) override {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return errno;
    *version = VersionOf(st);
    return 0;
  }

  int SetPermissions(unsigned permissions) override {
    return ::fchmod(m_fd, static_cast<mode_t>(permissions & 07777)) == 0 ? 0 : errno;
  }

  // Inside the kernel, from page cache to page cache: the bytes never pass
  // through this process.
  int CopyFrom(FileHandle& source, uint64_t from, uint64_t n, uint64_t to) override {
    // A source of another class gives null, which skips the loop and leaves all n bytes to the
    // general copy.
    auto* posix = dynamic_cast<PosixHandle*>(&source);
    uint64_t done = 0;
    while (posix && done < n) {
      auto in = static_cast<off_t>(from + done), out = static_cast<off_t>(to + done);
      const ssize_t r = ::copy_file_range(posix->m_fd, &in, m_fd, &out, static_cast<size_t>(n - done), 0);
      if (r > 0) {
        done += static_cast<uint64_t>(r);
      } else if (r == 0) {
        return EIO;  // the source ended
      } else if (errno != EINTR) {
        // Files on two file systems, or one that cannot: the plain copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
        break;
      }
    }
    // Only the rest is left: with 60 of 100 bytes done, the general copy takes 40, starting 60
    // further on in both files.
    return done == n ? 0 : FileHandle::CopyFrom(source, from + done, n - done, to + done);
  }

 private:
  int m_fd;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* err) override {
    // O_NONBLOCK: opening a FIFO found in a folder scan must not wait for a writer.
    int flags = O_CLOEXEC | O_NONBLOCK | (mode == OpenMode::kRead ? O_RDONLY : O_RDWR);
    if (Creates(mode)) flags |= O_CREAT;
    // A symbolic link as the last part of the path makes the open fail with ELOOP, so its target
    // is not emptied.
    if (mode == OpenMode::kCreatePrivate) flags |= O_NOFOLLOW;
    if (mode == OpenMode::kCreateNew) flags |= O_EXCL;
    int fd = ::open(path.c_str(), flags, mode == OpenMode::kCreatePrivate ? 0600 : 0644);
    if (fd < 0) {
      *err = errno;
      return nullptr;
    }
    struct stat st {};
    // Checked on the descriptor, so it is the file that was opened. A folder can be opened for
    // reading and is caught here; it gives EISDIR and everything else EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      *err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return nullptr;
    }
    // Opened without sharing: a second opener, here or in another process, fails.
    if (::flock(fd, (mode == OpenMode::kRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      *err = errno == EWOULDBLOCK ? EBUSY : errno;
      ::close(fd);
      return nullptr;
    }
    // Emptied only once the lock is ours, so a refused open changes nothing.
    // One left from before keeps its mode unless made private here.
    if ((mode == OpenMode::kCreatePrivate && ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) ||
        (Creates(mode) && mode != OpenMode::kCreateNew && ::ftruncate(fd, 0) != 0)) {
      *err = errno;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixHandle>(fd);
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  int Rename(const std::string& from, const std::string& to) override {
    // An existing file at the new name is replaced in one step, so a reader finds either the old
    // or the new file.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  // Only state and settings folders are made here: nobody else reads them.
  int CreateDir(const std::string& path) override { return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno; }
  int Inspect(const std::string& path, bool follow, FileInfo* info) override {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
    info->id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    info->kind = S_ISREG(st.st_mode)    ? FileKind::kFile
                 : S_ISDIR(st.st_mode)  ? FileKind::kFolder
                 : S_ISLNK(st.st_mode)  ? FileKind::kLink
                 : S_ISFIFO(st.st_mode) ? FileKind::kFifo
                 : S_ISCHR(st.st_mode)  ? FileKind::kCharDevice
                 : S_ISBLK(st.st_mode)  ? FileKind::kBlockDevice
                 : S_ISSOCK(st.st_mode) ? FileKind::kSocket
                                        : FileKind::kOther;
    info->permissions = st.st_mode & 07777;
    info->owner = static_cast<long>(st.st_uid);
    info->version = VersionOf(st);
    return 0;
  }

  int SyncFolderOf(const std::string& path) override {
    size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives "."; the folder's own flush is what
    // makes a new, renamed or removed name last.
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
  }
};

// flock ties the lock to the open descriptor: it is held while this object lives, and closing
// releases it.
class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : m_fd(fd) {}
  ~PosixFolderLock() override { ::close(m_fd); }

 private:
  int m_fd;
};

}  // namespace

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFile: return "a file";
    case FileKind::kFolder: return "a folder";
    case FileKind::kLink: return "a symbolic link";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kCharDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kSocket: return "a socket";
    case FileKind::kOther: break;
  }
  return "not a file";
}

int CreateDirs(FileSystem& fs, const std::string& path) {
  int err = fs.CreateDir(path);
  if (err == ENOENT) {
    // Cuts the last name and the slashes before it: for "/a//b" the last slash is at 3, the last
    // other character before it at 1, and the parent is "/a".
    size_t slash = path.find_last_not_of('/', path.rfind('/'));
    // No parent is left to make. For a bare "a" the search above yields 0, not npos, so the second
    // test is what stops it from recursing on the same path forever.
    if (slash == std::string::npos || path.rfind('/') == std::string::npos) return err;
    if (int parent = CreateDirs(fs, path.substr(0, slash + 1))) return parent;
    err = fs.CreateDir(path);
  }
  // A new folder lasts only once its parent is flushed: what is flushed into
  // it later (a journal) would otherwise go with it at a power cut.
  if (err == 0) return fs.SyncFolderOf(path);
  // An entry that is there already is taken as the folder; whatever opens a
  // file below it learns otherwise.
  return err == EEXIST ? 0 : err;
}

std::unique_ptr<FolderLock> FileSystem::LockFolder(const std::string& path, int waitMs, int* err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // flock has no timeout, so the lock is tried every 10 ms. The first try comes before the
  // deadline is looked at, so a waitMs of 0 still tries once.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      *err = errno == EINTR ? EWOULDBLOCK : errno;
      ::close(fd);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::make_unique<PosixFolderLock>(fd);
}

int FileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>* entries) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return errno;
  const int fd = ::dirfd(dir);
  entries->clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared before each call.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    FolderEntry entry{name, EntryKind::kFile};
    unsigned char type = e->d_type;
    struct stat st {};
    // Some file systems do not fill in d_type; the entry itself is then looked at, without
    // following a link.
    if (type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      entry.kind = EntryKind::kFolder;
    } else if (type == DT_LNK && ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
      entry.kind = EntryKind::kLinkToFolder;
    }
    entries->push_back(std::move(entry));
    // The lookups above may have set errno, for a dangling link say, which would pass for a read
    // error.
    errno = 0;
  }
  // Saved before closedir can change it. After an error, entries holds what was read until then.
  const int err = errno;
  ::closedir(dir);
  return err;
}

int FileSystem::FullPath(const std::string& path, std::string* full) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return errno;
  *full = resolved;
  std::free(resolved);
  return 0;
}

FileSystem& FileSystem::Posix() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform

// A FIFO as a stream (platform/core/fifo.h): the one other way to the disk's bytes.



namespace platform {
namespace {

class PosixStream final : public ByteStream {
 public:
  explicit PosixStream(int fd) : m_fd(fd) {}
  ~PosixStream() override { ::close(m_fd); }
  // One successful read is enough, so *got may be below n long before the end; only 0 marks it,
  // once every writer has closed.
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
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    *err = EINVAL;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixStream>(fd);
}

namespace {

class PosixSink final : public ByteSink {
 public:
  PosixSink(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
  ~PosixSink() override {
    if (m_owned) ::close(m_fd);
  }
  int Write(const void* buf, size_t n) override {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      const ssize_t w = ::write(m_fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      // A write of 0 bytes becomes EIO, as trying again could loop without end.
      if (w <= 0) return w < 0 ? errno : EIO;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return 0;
  }

 private:
  int m_fd;
  bool m_owned;
};

}  // namespace

std::unique_ptr<ByteSink> OpenSink(const std::string& path, int* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *err = errno;
    return nullptr;
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    *err = EINVAL;
    return nullptr;
  }
  int fd;
  // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal;
  // without O_CREAT, a name gone since the stat is an error and no file is made.
  do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = errno;
    return nullptr;
  }
  // What was opened, not what the name showed a moment before.
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    *err = EINVAL;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixSink>(fd, true);
}

std::unique_ptr<ByteSink> StandardOutputSink() { return std::make_unique<PosixSink>(STDOUT_FILENO, false); }

// The one other call that opens a file by name outside the seam's files:
// before any of them can exist (see process.h).
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD only asks whether the descriptor is open; EBADF means it is closed. One left closed
    // would be given to the next file opened, and text for standard output could land in it.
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

int FileHandle::Version(FileVersion* version) {
  *version = {};
  // The times keep their initial values, so this general version tells contents apart by file and
  // size alone.
  if (int err = Identity(&version->id)) return err;
  return Size(&version->size);
}

int FileHandle::CopyFrom(FileHandle& source, uint64_t from, uint64_t n, uint64_t to) {
  // At most 1 MiB is held at a time: 2.5 MiB go in pieces of 1, 1 and 0.5 when reads come back
  // full.
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(n, 1 << 20)));
  for (uint64_t done = 0; done < n;) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), n - done));
    size_t got = 0;
    if (int err = source.ReadAt(buffer.data(), want, from + done, &got)) return err;
    if (got == 0) return EIO;
    if (int err = WriteAt(buffer.data(), got, to + done)) return err;
    done += got;
  }
  return 0;
}

}  // namespace platform
