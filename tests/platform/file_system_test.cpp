// What is at a path, asked of the host's file system and of the one in memory
// that the crash tests stand on: both must answer alike, or a test on memory
// proves nothing about the disk.
#include "platform/core/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "support/mem_file_system.h"
#include "support/temp_dir.h"

namespace {

struct Answer {
  int err;
  platform::FileKind kind;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "{errno " << a.err << ", kind " << platform::KindName(a.kind) << "}";
}

// Follows a link at the end of the path. When Inspect fails, the kind in info is not relied on:
// kOther stands in, so a failed row in the table below compares equal on its errno alone.
Answer Ask(platform::FileSystem& fs, const std::string& path) {
  platform::FileInfo info;
  const int err = fs.Inspect(path, true, &info);
  return {err, err ? platform::FileKind::kOther : info.kind};
}

}  // namespace

TEST(FileSystemTest, InspectAnswersAlikeOnDiskAndInMemory) {
  TempDir host;
  std::filesystem::create_directories(host / "docs/sub");
  // The same small tree is built twice, under a temporary host folder and under /m in memory, so
  // one relative path can be asked of both.
  WriteFileBytes(host / "docs/a.pdb", {'x'});
  MemFileSystem memory;
  memory.AddFolder("/m/docs/sub");
  memory.AddFile("/m/docs/a.pdb", {'x'});

  // A missing last name and a missing folder before it both give ENOENT, but going through a.pdb
  // as if it were a folder gives ENOTDIR. An in-memory lookup that merely finds no such key would
  // have to tell these two apart.
  const struct {
    const char* path;
    Answer expected;
  } kCases[] = {
      {"docs/a.pdb", {0, platform::FileKind::kFile}},
      {"docs/sub", {0, platform::FileKind::kFolder}},
      {"docs/none.pdb", {ENOENT, platform::FileKind::kOther}},
      {"docs/gone/none.pdb", {ENOENT, platform::FileKind::kOther}},
      {"docs/a.pdb/none.pdb", {ENOTDIR, platform::FileKind::kOther}},  // a file on the way
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Ask(platform::FileSystem::Posix(), host / c.path), c.expected) << "on disk: " << c.path;
    EXPECT_EQ(Ask(memory, std::string("/m/") + c.path), c.expected) << "in memory: " << c.path;
  }
}

TEST(FileSystemTest, InspectFollowsALinkOnlyWhenAsked) {
  TempDir host;
  std::filesystem::create_directories(host / "real");
  std::filesystem::create_directory_symlink(host / "real", host / "link");
  ASSERT_EQ(::mkfifo((host / "fifo").c_str(), 0600), 0);
  platform::FileSystem& fs = platform::FileSystem::Posix();
  // The inspection of real is the baseline: following the link must give that same id, while the
  // link inspected itself has its own kind and a different id.
  platform::FileInfo through, itself, real, fifo;
  ASSERT_EQ(fs.Inspect(host / "link", true, &through), 0);
  ASSERT_EQ(fs.Inspect(host / "link", false, &itself), 0);
  ASSERT_EQ(fs.Inspect(host / "real", false, &real), 0);
  ASSERT_EQ(fs.Inspect(host / "fifo", true, &fifo), 0);
  EXPECT_EQ(through.kind, platform::FileKind::kFolder);
  EXPECT_EQ(through.id, real.id);
  EXPECT_EQ(itself.kind, platform::FileKind::kLink);
  EXPECT_NE(itself.id, real.id);
  EXPECT_EQ(fifo.kind, platform::FileKind::kFifo);
}
