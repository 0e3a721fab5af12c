// A file system that passes every call on to another (the host's unless one
// is given): a test overrides only the calls it counts or changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/filesystem.h"

// Hands arguments, results and error codes through untouched, so a subclass such as BusyFileSystem
// can refuse some calls and finish the rest through Below().
class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Keeps only the address of below, so that object must outlive this one.
  explicit ForwardingFileSystem(platform::FileSystem& below = platform::FileSystem::Posix()) : m_below(&below) {}

  // The handle returned is the lower file system's own: its reads, writes and syncs bypass this
  // class, and a subclass that must see them has to wrap it.
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    return m_below->Open(path, mode, err);
  }
  int Remove(const std::string& path) override { return m_below->Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return m_below->Rename(from, to); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return m_below->Inspect(path, follow, info);
  }
  int CreateDir(const std::string& path) override { return m_below->CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return m_below->SyncFolderOf(path); }
  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& path, int waitMs, int* err) override {
    return m_below->LockFolder(path, waitMs, err);
  }
  int ListFolder(const std::string& path, std::vector<platform::FolderEntry>* entries) override {
    return m_below->ListFolder(path, entries);
  }
  int FullPath(const std::string& path, std::string* full) override { return m_below->FullPath(path, full); }

 protected:
  // For overrides: calling the same virtual method on this object instead would recurse.
  platform::FileSystem& Below() { return *m_below; }

 private:
  // Not owned; never null, being set from a reference.
  platform::FileSystem* m_below;
};
