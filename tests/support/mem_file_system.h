// A file system in memory that forgets, at a power cut, whatever was not
// flushed: per file the bytes written since its last Sync, per folder the
// entries made, renamed or removed since its last SyncFolderOf (a file or
// folder whose own entry was never flushed goes, whatever was flushed in it).
// It can cut the power itself at the k-th call that changes the disk, before
// or after that call; the process is then dead: every later call fails and
// changes nothing, until Restart() starts a new one on what the disk kept.
// Each file has a content version that every write, truncation and rename
// onto it changes, as a file's change time does on disk.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/filesystem.h"

class MemFileSystem final : public platform::FileSystem {
 public:
  using Bytes = std::vector<unsigned char>;

  // A folder (with its parents) or a file that is on the disk already, flushed.
  void AddFolder(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      const std::string part = path.substr(0, slash);
      if (!m_entries.count(part)) m_entries[part] = std::make_shared<Node>(Node{true, {}, {}});
      m_durable[part] = m_entries[part];
      if (slash == std::string::npos) break;
    }
  }
  void AddFile(const std::string& path, const Bytes& bytes) {
    auto node = std::make_shared<Node>(Node{false, bytes, bytes});
    m_entries[path] = node;
    m_durable[path] = node;
  }
  // The content as the running process sees it; nullopt when there is no such file.
  std::optional<Bytes> Content(const std::string& path) const {
    auto it = m_entries.find(path);
    if (it == m_entries.end() || it->second->folder) return std::nullopt;
    return it->second->data;
  }
  bool Exists(const std::string& path) const { return m_entries.count(path) != 0; }

  // The power goes now: what was not flushed is gone, and so is the process.
  void PowerCut() {
    m_dead = true;
    ++m_epoch;
    m_locks.clear();
    std::map<std::string, std::shared_ptr<Node>> kept;
    for (const auto& [path, node] : m_durable) {
      if (Reachable(path)) kept[path] = node;
    }
    m_entries = kept;
    m_durable = kept;
    for (auto& [path, node] : m_entries) {
      node->data = node->synced;
      node->readers = 0;
      node->writer = false;
      node->locked = false;
    }
  }
  // Another program acts once the k-th call (from 0) that changes the disk
  // has taken effect: act runs then, once.
  void ActAfter(int k, std::function<void()> act) {
    m_actAt = k;
    m_act = std::move(act);
  }
  // The file at path has another name too (a hard link) from now on.
  void AddLink(const std::string& path) { m_entries.at(path)->links = 2; }
  // Cuts the power at the k-th call (from 0) that changes the disk: before it
  // takes effect, or once it has.
  void CutAt(int k, bool after) {
    m_cutAt = k;
    m_cutAfter = after;
  }
  bool dead() const { return m_dead; }
  int changes() const { return m_changes; }
  // A new process on the disk as the cut left it.
  void Restart() {
    m_dead = false;
    m_cutAt = -1;
    m_changes = 0;
  }

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    if (platform::Creates(mode)) {
      return Change(err, [&]() -> std::unique_ptr<platform::FileHandle> { return DoOpen(path, mode, err); });
    }
    if (m_dead) {
      *err = EIO;
      return nullptr;
    }
    return DoOpen(path, mode, err);
  }

  int Remove(const std::string& path) override {
    return Change([&] {
      auto it = m_entries.find(path);
      if (it == m_entries.end()) return ENOENT;
      if (it->second->folder) return EISDIR;
      m_entries.erase(it);
      return 0;
    });
  }

  int Rename(const std::string& from, const std::string& to) override {
    return Change([&] {
      auto it = m_entries.find(from);
      if (it == m_entries.end() || !IsFolder(Parent(to))) return ENOENT;
      if (it->second->folder || IsFolder(to)) return EISDIR;
      std::shared_ptr<Node> node = it->second;
      m_entries.erase(it);
      m_entries[to] = node;
      node->Touch();
      return 0;
    });
  }

  int CreateDir(const std::string& path) override {
    return Change([&] {
      if (m_entries.count(path)) return EEXIST;
      if (!IsFolder(Parent(path))) return ENOENT;
      m_entries[path] = std::make_shared<Node>(Node{true, {}, {}});
      return 0;
    });
  }

  int SyncFolderOf(const std::string& path) override {
    return Change([&] {
      const std::string folder = Parent(path);
      if (!IsFolder(folder)) return ENOENT;
      for (auto it = m_durable.begin(); it != m_durable.end();) {
        it = Parent(it->first) == folder ? m_durable.erase(it) : std::next(it);
      }
      for (const auto& [entry, node] : m_entries) {
        if (Parent(entry) == folder) m_durable[entry] = node;
      }
      return 0;
    });
  }

  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& path, int, int* err) override {
    if (m_dead || !IsFolder(path)) {
      *err = m_dead ? EIO : ENOENT;
      return nullptr;
    }
    if (!m_locks.insert(path).second) {
      *err = EWOULDBLOCK;  // one thread: waiting would never see it released
      return nullptr;
    }
    return std::make_unique<Lock>(this, path);
  }

  int Inspect(const std::string& path, bool, platform::FileInfo* info) override {
    if (m_dead) return EIO;
    auto it = m_entries.find(path);
    if (it == m_entries.end()) return IsFolder(Parent(path)) || !m_entries.count(Parent(path)) ? ENOENT : ENOTDIR;
    const Node& node = *it->second;
    info->id = {1, node.inode};
    info->kind = node.folder ? platform::FileKind::kFolder : platform::FileKind::kFile;
    info->permissions = node.permissions;
    info->owner = info->group = -1;
    info->links = node.links;
    info->version = node.VersionOf();
    return 0;
  }
  // The file at path now, as Inspect finds it; {} when there is none.
  platform::FileVersion VersionOf(const std::string& path) const {
    auto it = m_entries.find(path);
    return it == m_entries.end() ? platform::FileVersion{} : it->second->VersionOf();
  }
  // Another program's steps, taking no part in the power cuts: path's content
  // replaced in place (same inode), or a new file renamed over it.
  void RewriteInPlace(const std::string& path, const Bytes& bytes) {
    auto& node = m_entries.at(path);
    node->data = node->synced = bytes;
    node->Touch();
  }
  void Resize(const std::string& path, size_t size, unsigned char fill = 0) {
    auto& node = m_entries.at(path);
    node->data.resize(size, fill);
    node->synced = node->data;
    node->Touch();
  }
  void ReplaceByRename(const std::string& path, const Bytes& bytes) {
    auto node = std::make_shared<Node>(Node{false, bytes, bytes});
    m_entries[path] = node;
    m_durable[path] = node;
  }

  int ListFolder(const std::string& path, std::vector<platform::FolderEntry>* entries) override {
    if (m_dead) return EIO;
    if (!IsFolder(path)) return m_entries.count(path) ? ENOTDIR : ENOENT;
    entries->clear();
    for (const auto& [entry, node] : m_entries) {
      if (Parent(entry) != path) continue;
      entries->push_back({entry.substr(path.size() + 1),
                          node->folder ? platform::EntryKind::kFolder : platform::EntryKind::kFile});
    }
    return 0;
  }

  int FullPath(const std::string& path, std::string* full) override {
    if (m_dead) return EIO;
    if (path.empty() || path[0] != '/' || !m_entries.count(path)) return ENOENT;
    *full = path;
    return 0;
  }

 private:
  struct Node {
    bool folder;
    Bytes data;
    Bytes synced;
    uint64_t inode = NextInode();
    int readers = 0;
    bool writer = false;
    bool locked = false;  // the writers' lock
    unsigned links = 1;
    unsigned permissions = 0644;
    int64_t changed = NextTick();
    void Touch() { changed = NextTick(); }
    platform::FileVersion VersionOf() const { return {{1, inode}, data.size(), changed, changed}; }
  };

  static int64_t NextTick() {
    static int64_t tick = 1;
    return tick++;
  }

  // Every entry made is a file of its own, as an inode number tells on disk.
  static uint64_t NextInode() {
    static uint64_t next = 1;
    return next++;
  }
  static std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
  bool IsFolder(const std::string& path) const {
    if (path == "/") return true;
    auto it = m_entries.find(path);
    return it != m_entries.end() && it->second->folder;
  }
  bool Reachable(const std::string& path) const {
    for (std::string p = Parent(path); p != "/"; p = Parent(p)) {
      auto it = m_durable.find(p);
      if (it == m_durable.end() || !it->second->folder) return false;
    }
    return true;
  }

  // Runs a call that changes the disk, cutting the power around it when due.
  template <typename Op>
  auto Change(Op op) -> decltype(op()) {
    int err = 0;
    return Change(&err, op);
  }
  template <typename Op>
  auto Change(int* err, Op op) -> decltype(op()) {
    using Result = decltype(op());
    const auto failed = [&]() -> Result {
      *err = EIO;
      if constexpr (std::is_same_v<Result, int>) {
        return EIO;
      } else {
        return nullptr;
      }
    };
    if (m_dead) return failed();
    const int call = m_changes++;
    const bool cut = call == m_cutAt;
    if (cut && !m_cutAfter) {
      PowerCut();
      return failed();
    }
    Result result = op();
    if (cut) PowerCut();
    if (call == m_actAt && m_act) {
      auto act = std::move(m_act);
      m_act = nullptr;
      act();
    }
    return result;
  }

  class Handle final : public platform::FileHandle {
   public:
    Handle(MemFileSystem* fs, std::shared_ptr<Node> node, bool writer)
        : m_fs(fs), m_node(std::move(node)), m_writer(writer), m_epoch(fs->m_epoch) {}
    ~Handle() override {
      if (!Alive()) return;
      UnlockWriters();
      if (m_writer) {
        m_node->writer = false;
      } else {
        --m_node->readers;
      }
    }
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      *got = 0;
      if (!Alive()) return EIO;
      const Bytes& d = m_node->data;
      if (off < d.size()) *got = std::min<size_t>(n, d.size() - static_cast<size_t>(off));
      std::copy_n(d.begin() + static_cast<long>(off), *got, static_cast<unsigned char*>(buf));
      return 0;
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override {
      if (!Alive()) return EIO;
      return m_fs->Change([&] {
        Bytes& d = m_node->data;
        if (d.size() < off + n) d.resize(static_cast<size_t>(off + n));
        std::copy_n(static_cast<const unsigned char*>(buf), n, d.begin() + static_cast<long>(off));
        m_node->Touch();
        return 0;
      });
    }
    int Size(uint64_t* size) override {
      if (!Alive()) return EIO;
      *size = m_node->data.size();
      return 0;
    }
    int Truncate(uint64_t size) override {
      if (!Alive()) return EIO;
      return m_fs->Change([&] {
        m_node->data.resize(static_cast<size_t>(size));
        m_node->Touch();
        return 0;
      });
    }
    int Version(platform::FileVersion* version) override {
      if (!Alive()) return EIO;
      *version = m_node->VersionOf();
      return 0;
    }
    int SetPermissions(unsigned permissions) override {
      if (!Alive()) return EIO;
      m_node->permissions = permissions;
      return 0;
    }
    // One thread: waiting would never see it released.
    int LockWriters(int) override {
      if (!Alive()) return EIO;
      if (m_node->locked) return EWOULDBLOCK;
      m_node->locked = m_locking = true;
      return 0;
    }
    void UnlockWriters() override {
      if (m_locking && Alive()) m_node->locked = false;
      m_locking = false;
    }
    int Identity(platform::FileId* id) override {
      if (!Alive()) return EIO;
      *id = {1, m_node->inode};
      return 0;
    }
    int Sync() override {
      if (!Alive()) return EIO;
      return m_fs->Change([&] {
        m_node->synced = m_node->data;
        return 0;
      });
    }

   private:
    bool Alive() const { return !m_fs->m_dead && m_epoch == m_fs->m_epoch; }
    MemFileSystem* m_fs;
    std::shared_ptr<Node> m_node;
    bool m_writer;
    int m_epoch;
    bool m_locking = false;
  };

  class Lock final : public platform::FolderLock {
   public:
    Lock(MemFileSystem* fs, std::string path) : m_fs(fs), m_path(std::move(path)), m_epoch(fs->m_epoch) {}
    ~Lock() override {
      if (m_epoch == m_fs->m_epoch) m_fs->m_locks.erase(m_path);
    }

   private:
    MemFileSystem* m_fs;
    std::string m_path;
    int m_epoch;
  };

  std::unique_ptr<platform::FileHandle> DoOpen(const std::string& path, platform::OpenMode mode, int* err) {
    if (!IsFolder(Parent(path))) {
      *err = ENOENT;
      return nullptr;
    }
    auto it = m_entries.find(path);
    if (it != m_entries.end() && it->second->folder) {
      *err = EISDIR;
      return nullptr;
    }
    const bool create = platform::Creates(mode);
    if (it == m_entries.end() && !create) {
      *err = ENOENT;
      return nullptr;
    }
    if (it != m_entries.end() && mode == platform::OpenMode::kCreateNew) {
      *err = EEXIST;
      return nullptr;
    }
    std::shared_ptr<Node> node = it != m_entries.end() ? it->second : std::make_shared<Node>(Node{false, {}, {}});
    const bool writer = mode != platform::OpenMode::kRead;
    if (it == m_entries.end()) m_entries[path] = node;
    if (create && !node->data.empty()) {
      node->data.clear();
      node->Touch();
    }
    if (writer) {
      node->writer = true;
    } else {
      ++node->readers;
    }
    return std::make_unique<Handle>(this, node, writer);
  }

  std::map<std::string, std::shared_ptr<Node>> m_entries;  // by full path, as they stand
  std::map<std::string, std::shared_ptr<Node>> m_durable;  // as of each folder's last flush
  std::set<std::string> m_locks;
  int m_epoch = 0;
  bool m_dead = false;
  int m_cutAt = -1;
  bool m_cutAfter = false;
  int m_actAt = -1;
  std::function<void()> m_act;
  int m_changes = 0;
};
