// A file system that fails the k-th call that changes the disk (creating or
// emptying a file, writing, truncating, syncing, removing, renaming, making a folder). A failing write lands half
// its bytes first, as a torn write would. In crash mode every later change
// fails too: the process is gone, and only what reached the disk remains.
// The calls go on to another file system, the host's unless one is given.
// Another program can act between its reads (ActAtRead).
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/filesystem.h"

class FaultFileSystem final : public platform::FileSystem {
 public:
  FaultFileSystem(int failAt, bool crash, platform::FileSystem& inner = platform::FileSystem::Posix())
      : m_failAt(failAt), m_crash(crash), m_below(&inner) {}

  bool fired() const { return m_fired; }
  // The error a failing call reports: EIO unless set (ENOSPC: the disk is full).
  void FailWith(int error) { m_error = error; }
  int Error() const { return m_error; }
  int calls() const { return m_calls; }

  // Runs act once, just before the k-th read (from 0) of the file at path
  // through this file system: another program acting mid-read.
  void ActAtRead(std::string path, int k, std::function<void()> act) {
    m_actPath = std::move(path);
    m_actAt = k;
    m_act = std::move(act);
  }
  // The reads of ActAtRead's path so far.
  int reads() const { return m_reads; }
  // Every read of the file at path, or listing of the folder at path, fails with error.
  void FailReadsOf(std::string path, int error) {
    m_badPath = std::move(path);
    m_readError = error;
  }

  // True when this change must fail.
  bool Fail() {
    if (m_fired && m_crash) return true;
    if (m_calls++ == m_failAt) {
      m_fired = true;
      return true;
    }
    return false;
  }

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    if (platform::Creates(mode) && Fail()) {
      *err = m_error;
      return nullptr;
    }
    auto inner = m_below->Open(path, mode, err);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner), this, path);
  }
  int Remove(const std::string& path) override { return Fail() ? m_error : m_below->Remove(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return Fail() ? m_error : m_below->Rename(from, to);
  }
  int CreateDir(const std::string& path) override {
    return Fail() ? m_error : m_below->CreateDir(path);
  }
  int SyncFolderOf(const std::string& path) override {
    return Fail() ? m_error : m_below->SyncFolderOf(path);
  }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return m_below->Inspect(path, follow, info);
  }
  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& path, int waitMs, int* err) override {
    return m_below->LockFolder(path, waitMs, err);
  }
  int ListFolder(const std::string& path, std::vector<platform::FolderEntry>* entries) override {
    return m_readError && path == m_badPath ? m_readError : m_below->ListFolder(path, entries);
  }
  int FullPath(const std::string& path, std::string* full) override { return m_below->FullPath(path, full); }

 private:
  class Handle final : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, FaultFileSystem* fs, std::string path)
        : m_inner(std::move(inner)), m_fs(fs), m_path(std::move(path)) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      if (m_fs->m_act && m_path == m_fs->m_actPath && m_fs->m_reads++ == m_fs->m_actAt) m_fs->m_act();
      if (m_fs->m_readError && m_path == m_fs->m_badPath) {
        *got = 0;
        return m_fs->m_readError;
      }
      return m_inner->ReadAt(buf, n, off, got);
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override {
      if (m_fs->Fail()) {
        if (!m_fs->m_crash || m_fs->m_calls - 1 == m_fs->m_failAt) m_inner->WriteAt(buf, n / 2, off);
        return m_fs->Error();
      }
      return m_inner->WriteAt(buf, n, off);
    }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_fs->Fail() ? m_fs->Error() : m_inner->Truncate(size); }
    int Sync() override { return m_fs->Fail() ? m_fs->Error() : m_inner->Sync(); }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return m_inner->Version(version); }
    int SetOwner(long owner, long group) override { return m_inner->SetOwner(owner, group); }
    int LockWriters(int waitMs) override { return m_inner->LockWriters(waitMs); }
    void UnlockWriters() override { m_inner->UnlockWriters(); }
    int SetPermissions(unsigned permissions) override { return m_inner->SetPermissions(permissions); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
    FaultFileSystem* m_fs;
    std::string m_path;
  };

  int m_failAt;
  bool m_crash;
  platform::FileSystem* m_below;
  int m_calls = 0;
  int m_error = EIO;
  bool m_fired = false;
  std::string m_actPath;
  int m_actAt = -1;
  int m_reads = 0;
  std::function<void()> m_act;
  std::string m_badPath;
  int m_readError = 0;
};
