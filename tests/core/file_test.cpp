/*
 * Checks CFile against real files in a temporary folder or a test device. The first tests compare
 * buffered reads with known bytes and make sure that writes and length changes are not masked by
 * the cache. The next ones cover the lock between writers and the mapping of device paths to host
 * files. The last puts a counting layer between CFile and the host, to show that many small reads
 * cost few calls to it.
 */
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/test_device.h"

namespace {

// With i * 7 alone the bytes would repeat every 256, and data from the wrong cache page could pass
// for the right data. The second term shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1,
// which is 1 modulo 256.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return v;
}

}  // namespace

TEST(CFileTest, BufferedReadsMatchTheFileAtEveryOffset) {
  TestDevice device;  // host paths need no device, but CFile asks the current one
  TempDir dir;
  const auto bytes = Pattern(70000);  // several cache pages and a partial last one
  WriteFileBytes(dir / "f", bytes);
  CFile file;
  ASSERT_TRUE(file.Open(CString::FromUtf8(dir / "f"), CFile::modeRead));
  // The offsets fall on both sides of 16384, close to the end, and back at 5 after the far ones,
  // so a page read earlier is asked for again.
  for (size_t pos : {0u, 5u, 16383u, 16384u, 40000u, 69990u, 5u, 65535u}) {
    for (UINT n : {1u, 2u, 8u, 300u, 20000u}) {
      unsigned char buf[20000];
      file.Seek(static_cast<LONGLONG>(pos), CFile::begin);
      UINT got = file.Read(buf, n);
      // A read that crosses the end is cut short: at 69990, asking for 300 gives 10.
      ASSERT_EQ(got, std::min<size_t>(n, bytes.size() - pos));
      ASSERT_EQ(0, memcmp(buf, bytes.data() + pos, got)) << pos << " " << n;
      // The position moves by what was read, not by what was asked for.
      EXPECT_EQ(file.GetPosition(), pos + got);
    }
  }
  file.Seek(100000, CFile::begin);
  unsigned char b;
  EXPECT_EQ(file.Read(&b, 1), 0u);  // past the end: nothing, no error
}

TEST(CFileTest, WritesAndLengthChangesAreSeenByLaterReads) {
  TestDevice device;  // host paths need no device, but CFile asks the current one
  TempDir dir;
  WriteFileBytes(dir / "f", Pattern(100));
  CFile file;
  ASSERT_TRUE(file.Open(CString::FromUtf8(dir / "f"), CFile::modeReadWrite));
  unsigned char b = 0;
  file.Seek(10, CFile::begin);
  file.Read(&b, 1);  // fills the cache
  const unsigned char x = 0xEE;
  file.Seek(10, CFile::begin);
  // Byte 10 is in the cache by now, so the write has to update or drop it, or the next read would
  // return the old value.
  file.Write(&x, 1);
  file.Seek(10, CFile::begin);
  file.Read(&b, 1);
  EXPECT_EQ(b, 0xEE);
  // The file now ends before byte 10. The cached copy of that byte must not be served any more.
  file.SetLength(5);
  file.Seek(10, CFile::begin);
  EXPECT_EQ(file.Read(&b, 1), 0u);
  EXPECT_EQ(file.GetLength(), 5u);
}

TEST(CFileTest, OpeningShutsNobodyOutAndWritersLockEachOtherOut) {
  TestDevice device;  // host paths need no device, but CFile asks the current one
  TempDir dir;
  WriteFileBytes(dir / "f", Pattern(10));
  const CString path = CString::FromUtf8(dir / "f");
  CFile writer, reader, second;
  ASSERT_TRUE(writer.Open(path, CFile::modeReadWrite));
  // The result is 0 or an error number, and the argument is how long to wait in milliseconds, with
  // 0 meaning a single try.
  ASSERT_EQ(writer.LockWriters(0), 0);
  // A reader, and another writer, open the file while the lock is held.
  EXPECT_TRUE(reader.Open(path, CFile::modeRead));
  ASSERT_TRUE(second.Open(path, CFile::modeReadWrite));
  // The lock is still held by writer, so this waits its 50 ms and gives up.
  EXPECT_EQ(second.LockWriters(50), EWOULDBLOCK);
  writer.UnlockWriters();
  EXPECT_EQ(second.LockWriters(0), 0);
  // Released by the holder's end too.
  second.Close();
  EXPECT_EQ(writer.LockWriters(0), 0);
  EXPECT_EQ(ReadFileBytes(dir / "f").size(), 10u);
}

TEST(CFileTest, MissingFileAndDevicePaths) {
  TestDevice device;
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(u"\\My Documents\\none.pdb", CFile::modeReadWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  // A path that climbs with ".." is refused as a bad path, even though the mode would allow
  // creating the file.
  EXPECT_FALSE(file.Open(u"\\My Documents\\..\\escape.pdb", CFile::modeCreate | CFile::modeReadWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  ASSERT_TRUE(file.Open(u"\\My Documents\\new.pdb", CFile::modeCreate | CFile::modeReadWrite));
  file.Write("abc", 3);
  file.Close();
  // Reading through the host path shows where the device path led, and that Close left all three
  // bytes there.
  EXPECT_EQ(ReadFileBytes(device.Documents("new.pdb")).size(), 3u);
  EXPECT_THROW(file.Seek(0, CFile::begin), CFileException);  // closed
}

namespace {

// Counts the reads that reach the host.
class CountingFileSystem final : public platform::FileSystem {
 public:
  // Opens the file on the host and wraps the handle so that its reads are counted. A failed open
  // passes on as null. The handle keeps a pointer to reads, so this object must outlive the
  // handles it gives out.
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    auto inner = platform::FileSystem::Posix().Open(path, mode, err);
    return inner ? std::make_unique<Handle>(std::move(inner), &reads) : nullptr;
  }
  int Remove(const std::string& path) override { return platform::FileSystem::Posix().Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int CreateDir(const std::string& path) override { return Posix().CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return platform::FileSystem::Posix().SyncFolderOf(path); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }
  // One total for all the handles opened through this object.
  int reads = 0;

 private:
  class Handle final : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, int* reads) : m_inner(std::move(inner)), m_reads(reads) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      // Counted before the call is passed on, so a failed read counts too. The other calls go
      // through uncounted.
      ++*m_reads;
      return m_inner->ReadAt(buf, n, off, got);
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override { return m_inner->WriteAt(buf, n, off); }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_inner->Truncate(size); }
    int Sync() override { return m_inner->Sync(); }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return m_inner->Version(version); }
    int SetPermissions(unsigned permissions) override { return m_inner->SetPermissions(permissions); }
    int SetOwner(long owner, long group) override { return m_inner->SetOwner(owner, group); }
    int LockWriters(int waitMs) override { return m_inner->LockWriters(waitMs); }
    void UnlockWriters() override { m_inner->UnlockWriters(); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
    int* m_reads;
  };
};

}  // namespace

TEST(CFileTest, SmallSeekAndReadCallsCostCopiesNotSystemCalls) {
  // Declared first and so destroyed last, after the device and the file that use it.
  CountingFileSystem counting;
  TestDevice device(counting);
  WriteFileBytes(device.Documents("f"), Pattern(200000));
  CFile file;
  ASSERT_TRUE(file.Open(u"\\My Documents\\f", CFile::modeRead));
  // A table scan's pattern: a record-list entry near the front, then values far behind it.
  for (int i = 0; i < 10000; ++i) {
    unsigned char b[8];
    // The entries run from 78 to 80,078 and the values from 100,000 to 199,992, so all reads stay
    // within the 200,000 bytes.
    file.Seek(78 + 8 * i, CFile::begin);
    file.Read(b, 8);
    file.Seek(100000 + 10 * i, CFile::begin);
    file.Read(b, 2);
  }
  // The limit also requires more than one page to be kept: with a single one, each jump between
  // the two areas would load it again, about 20,000 times.
  EXPECT_LT(counting.reads, 20) << "20,000 small reads must come from a few cached pages";
}
