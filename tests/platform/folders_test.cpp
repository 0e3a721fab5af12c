/*
 * Drives the Win32-style find, create and delete calls with device paths and checks their results
 * against the host folders behind them. Most tests set up a TestDevice, build a tree through host
 * paths and then look at it through the device, comparing names, attributes and GetLastError
 * codes. List runs one whole find from first call to close, and Scan recurses over List as a real
 * caller would. Two tests swap in another file system, one that refuses removals and one held in
 * memory, to prove that the calls go through the device and not straight to the host.
 */
#include "platform/core/folders.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "support/mem_file_system.h"
#include "support/test_device.h"

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path) { WriteFileBytes(path, {'x'}); }

struct Entry {
  CString name;
  DWORD attributes;
  bool dir() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// Every entry of folder (a device path ending in a backslash), in the order yielded.
std::vector<Entry> List(const CString& folder, const CString& pattern = u"*.*") {
  std::vector<Entry> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(folder + pattern, &fd);
  // A missing folder and a folder without matches both come back as an empty list. A test that
  // must tell them apart calls FindFirstFileW itself and reads the error.
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    // The name is copied into the entry before the loop goes on, because the next FindNextFileW
    // fills the same fd again.
    out.push_back({CString(fd.cFileName), fd.dwFileAttributes});
  } while (FindNextFileW(h, &fd));
  // The loop also ends if a read fails halfway, so the error code must show that the entries
  // really ran out. It is read before FindClose, which could change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return out;
}

// Each entry's attributes by name.
std::map<CString, DWORD> Attributes(const CString& folder) {
  std::map<CString, DWORD> out;
  for (const Entry& e : List(folder)) out[e.name] = e.attributes;
  return out;
}

// The depth-first scan the database list makes: every file's device path.
void Scan(const CString& folder, std::vector<CString>* files) {
  // List has closed its find handle before the first entry is visited, so however deep the tree
  // is, the recursion holds no handle open.
  for (const Entry& e : List(folder)) {
    // Either dot entry marked as a folder would send the recursion back into the same folder or
    // its parent.
    EXPECT_NE(e.name, u".");
    EXPECT_NE(e.name, u"..");
    if (e.dir()) {
      // List joins folder and pattern as they are, so the closing backslash has to be added here.
      Scan(folder + e.name + u'\\', files);
    } else {
      files->push_back(folder + e.name);
    }
  }
}

// The names as readdir yields them, unsorted and without the two dot entries. The caller must pass
// a folder that exists, as the result of opendir is used directly.
std::vector<std::string> HostOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

TEST(FindFileTest, ScansNestedFoldersInHostOrder) {
  TestDevice dev;
  fs::create_directories(dev.Documents("Quorva/deep/deeper"));
  fs::create_directories(dev.Documents("empty"));
  Touch(dev.Documents("a.pdb"));
  Touch(dev.Documents("notes"));  // no dot: "*.*" still matches it
  Touch(dev.Documents("Quorva/b.PDB"));
  Touch(dev.Documents("Quorva/deep/deeper/c.pdb"));
  Touch(dev.Documents(".hidden.pdb"));

  std::vector<CString> files;
  Scan(u"\\My Documents\\", &files);
  // Host order depends on the file system, so the full scan is compared sorted, by character code:
  // "." comes before "Q", and "Q" before "a".
  std::sort(files.begin(), files.end());
  std::vector<CString> expected = {u"\\My Documents\\.hidden.pdb", u"\\My Documents\\Quorva\\b.PDB",
                                   u"\\My Documents\\Quorva\\deep\\deeper\\c.pdb", u"\\My Documents\\a.pdb",
                                   u"\\My Documents\\notes"};
  EXPECT_EQ(files, expected);

  std::vector<CString> yielded;
  // This half compares without sorting: the find has to yield the top folder's entries in the very
  // order readdir gives.
  for (const Entry& e : List(u"\\My Documents\\")) yielded.push_back(e.name);
  std::vector<CString> host;
  for (const std::string& n : HostOrder(dev.Documents())) host.push_back(CString::FromUtf8(n));
  EXPECT_EQ(yielded, host);
}

TEST(FindFileTest, AttributesOfEntries) {
  TestDevice dev;
  fs::create_directories(dev.Documents("sub"));
  Touch(dev.Documents("file.pdb"));
  Touch(dev.Documents(".dot"));
  // Indexing the map with a name that was not found adds it with attributes 0, which equals none
  // of the expected values, so a missing entry fails its check.
  std::map<CString, DWORD> attrs = Attributes(u"\\My Documents\\");
  EXPECT_EQ(attrs[u"sub"], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attrs[u"file.pdb"], FILE_ATTRIBUTE_NORMAL);
  // FILE_ATTRIBUTE_HIDDEN stands alone: FILE_ATTRIBUTE_NORMAL is only for a file with no other
  // attribute.
  EXPECT_EQ(attrs[u".dot"], FILE_ATTRIBUTE_HIDDEN);
}

TEST(FindFileTest, MissingOrEmptyFolder) {
  TestDevice dev;
  WIN32_FIND_DATAW fd;
  // The two errors separate where the search stopped: path not found when the folder part is
  // missing, file not found when the folder is there but nothing in it matches. An empty folder
  // yields no dot entries either, so it counts as no match.
  EXPECT_EQ(FindFirstFileW(u"\\My Documents\\nowhere\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"\\My Documents\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A plain file used as the folder part is reported like a missing folder.
  Touch(dev.Documents("plain"));
  EXPECT_EQ(FindFirstFileW(u"\\My Documents\\plain\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FindFileTest, PatternsIgnoreCase) {
  TestDevice dev;
  for (const char* n : {"a.pdb", "B.PDB", "c.Pdb", "d.pdbx", "pdb", "e.txt", "ab.pdb"}) Touch(dev.Documents(n));
  // The pattern must cover the whole name, so "*.pdb" leaves out d.pdbx, and its dot is literal,
  // so it leaves out pdb. "?" stands for exactly one character, which drops ab.pdb. Only "*.*"
  // takes a name without a dot. Expected names are in sorted order, capitals first.
  struct Case {
    const char16_t* pattern;
    std::vector<CString> expected;
  } cases[] = {
      {u"*.pdb", {u"B.PDB", u"a.pdb", u"ab.pdb", u"c.Pdb"}},
      {u"?.pdb", {u"B.PDB", u"a.pdb", u"c.Pdb"}},
      {u"*pdb*", {u"B.PDB", u"a.pdb", u"ab.pdb", u"c.Pdb", u"d.pdbx", u"pdb"}},
      {u"*.*", {u"B.PDB", u"a.pdb", u"ab.pdb", u"c.Pdb", u"d.pdbx", u"e.txt", u"pdb"}},
      {u"*.zip", {}},
  };
  for (const Case& c : cases) {
    std::vector<CString> got;
    for (const Entry& e : List(u"\\My Documents\\", c.pattern)) got.push_back(e.name);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << CString(c.pattern);
  }
}

TEST(FindFileTest, ExactNameFindsFilesAndFolders) {
  TestDevice dev;
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(u"\\My Documents\\Quorva", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents\\Quorva", nullptr));
  EXPECT_TRUE(fs::is_directory(dev.Documents("Quorva")));
  // Without a wildcard the search yields the folder itself, not what is in it, so there is exactly
  // one result and the next call fails.
  HANDLE h = FindFirstFileW(u"\\My Documents\\Quorva", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CString(fd.cFileName), u"Quorva");
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_TRUE(FindClose(h));

  Touch(dev.Documents("file"));
  h = FindFirstFileW(u"\\My Documents\\file", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST(FindFileTest, CreateDirectoryErrors) {
  TestDevice dev;
  // A plain file already holds the name, and that is enough for ERROR_ALREADY_EXISTS.
  Touch(dev.Documents("Quorva"));
  EXPECT_FALSE(CreateDirectoryW(u"\\My Documents\\Quorva", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"\\My Documents\\missing\\Quorva", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A path outside My Documents lands under the device's root folder on the host.
  EXPECT_TRUE(CreateDirectoryW(u"\\Data", nullptr));
  EXPECT_TRUE(fs::is_directory(dev.Root("Data")));
}

TEST(FindFileTest, DevicePathsNeverLeaveTheirFolder) {
  TestDevice dev;
  // The file lies beside the documents folder, one level up, where a ".." that reached the host
  // would find it.
  std::string outside = dev.Documents() + "/../victim";
  Touch(outside);
  fs::create_directories(dev.Documents("sub"));
  // The paths vary where the dots stand: in the middle, at the end, after a doubled backslash,
  // behind forward slashes, and at the very top. A single "." is refused as well, though it would
  // lead nowhere else.
  const char16_t* escapes[] = {
      u"\\My Documents\\..\\*.*",
      u"\\My Documents\\..\\victim",
      u"\\My Documents\\sub\\..\\..\\victim",
      u"\\..\\victim",
      u"\\My Documents\\..",
      u"\\My Documents\\sub/../../victim",
      u"\\My Documents\\\\..\\victim",
      u"\\My Documents\\.\\*.*",
  };
  for (const char16_t* path : escapes) {
    WIN32_FIND_DATAW fd;
    EXPECT_EQ(FindFirstFileW(path, &fd), INVALID_HANDLE_VALUE) << CString(path);
    // ERROR_INVALID_NAME shows that the name itself was refused. A not-found code could also come
    // from a lookup that had already gone outside.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << CString(path);
    EXPECT_FALSE(DeleteFileW(path)) << CString(path);
    // The extra name makes each path one that could be created if the dots were followed, so a
    // leak would leave an x behind.
    EXPECT_FALSE(CreateDirectoryW((CString(path) + u"\\x").GetString(), nullptr)) << CString(path);
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(HostOrder(dev.Documents() + "/..").size(), 3u);  // My Documents, root, victim: nothing new
}

TEST(FindFileTest, SkipsNamesTheDeviceCannotAddressAndLinkedFolders) {
  TestDevice dev;
  fs::create_directories(dev.Documents("real"));
  Touch(dev.Documents("real/inner.pdb"));
  // In a device path this backslash would read as a separator, so the entry has to be left out of
  // the listing.
  Touch(dev.Documents("back\\slash.pdb"));
  Touch(dev.Documents("bad\xff.pdb"));
  Touch(dev.Documents("caf\xc3\xa9.pdb"));
  // The link points back at the folder that contains it, so a scan that followed it would not end
  // by itself.
  ASSERT_EQ(symlink(dev.Documents().c_str(), dev.Documents("loop").c_str()), 0);

  std::map<CString, DWORD> attrs = Attributes(u"\\My Documents\\");
  // Five entries were made directly in the folder, and the one with the backslash is skipped,
  // which leaves four.
  EXPECT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[u"real"], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attrs[u"caf\u00e9.pdb"], FILE_ATTRIBUTE_NORMAL);
  // A byte that is not UTF-8 is kept (as U+DC00 + byte), so the name opens the same file.
  EXPECT_EQ(attrs[u"bad\xDCFF.pdb"], FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dev.device().HostPath(u"\\My Documents\\bad\xDCFF.pdb"), dev.Documents("bad\xff.pdb"));
  EXPECT_EQ(attrs[u"loop"], FILE_ATTRIBUTE_REPARSE_POINT);  // not a folder, so a scan ends

  std::vector<CString> files;
  Scan(u"\\My Documents\\", &files);
  // inner.pdb, the two oddly named files and the link: Scan lists anything without the directory
  // attribute as a file.
  EXPECT_EQ(files.size(), 4u);
}

TEST(FindFileTest, StaleHandlesAreRefused) {
  TestDevice dev;
  Touch(dev.Documents("a"));
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"\\My Documents\\*.*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(h));
  // A closed handle must be recognised as such, both when the search is continued and when it is
  // closed a second time.
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(h));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

// Fails every removal, to show DeleteFileW goes through the device's file system.
class NoRemoveFs : public platform::FileSystem {
 public:
  std::unique_ptr<platform::FileHandle> Open(const std::string& p, platform::OpenMode m, int* err) override {
    return Posix().Open(p, m, err);
  }
  // DeleteFileW is expected to turn this EBUSY into ERROR_SHARING_VIOLATION. The other operations
  // pass through to the host, so only removal differs.
  int Remove(const std::string&) override { return EBUSY; }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int CreateDir(const std::string& p) override { return Posix().CreateDir(p); }
  int SyncFolderOf(const std::string& p) override { return Posix().SyncFolderOf(p); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }
};

TEST(DeleteFileTest, DeletesFilesOnly) {
  TestDevice dev;
  Touch(dev.Documents("a.pdb"));
  fs::create_directories(dev.Documents("folder"));
  EXPECT_TRUE(DeleteFileW(u"\\My Documents\\a.pdb"));
  EXPECT_FALSE(fs::exists(dev.Documents("a.pdb")));
  EXPECT_FALSE(DeleteFileW(u"\\My Documents\\a.pdb"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"\\My Documents\\folder"));
  EXPECT_TRUE(fs::is_directory(dev.Documents("folder")));
}

TEST(DeleteFileTest, FailureOfTheFileSystemIsReported) {
  // Declared before dev, so that it is destroyed after the device that was built on it.
  NoRemoveFs failing;
  TestDevice dev(failing);
  Touch(dev.Documents("a.pdb"));
  EXPECT_FALSE(DeleteFileW(u"\\My Documents\\a.pdb"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(fs::exists(dev.Documents("a.pdb")));
}

TEST(FindFileTest, EveryCallGoesThroughTheDevicesFileSystem) {
  MemFileSystem disk;  // nothing of it is on the host
  disk.AddFolder("/mem/docs/sub");
  disk.AddFile("/mem/docs/a.pdb", {'x'});
  // Neither folder was made on the host, so a call that went around disk would find nothing. The
  // find and delete calls take no device argument; scope makes this one current for the rest of
  // the test.
  platform::Device device("/mem/docs", "/mem/root", disk);
  platform::ScopedDevice scope(device);
  std::map<CString, DWORD> attrs;
  for (const Entry& e : List(u"\\My Documents\\")) attrs[e.name] = e.attributes;
  EXPECT_EQ(attrs, (std::map<CString, DWORD>{{u"a.pdb", FILE_ATTRIBUTE_NORMAL}, {u"sub", FILE_ATTRIBUTE_DIRECTORY}}));
  // The pattern differs in case from sub, so case is ignored here too. The next line looks up the
  // exact name, without a wildcard.
  EXPECT_EQ(List(u"\\My Documents\\", u"SU?").size(), 1u);
  EXPECT_EQ(List(u"\\My Documents\\", u"sub").size(), 1u);
  EXPECT_TRUE(CreateDirectoryW(u"\\My Documents\\new", nullptr));
  EXPECT_TRUE(disk.Exists("/mem/docs/new"));
  EXPECT_TRUE(DeleteFileW(u"\\My Documents\\a.pdb"));
  EXPECT_FALSE(disk.Exists("/mem/docs/a.pdb"));
}

TEST(FindFileTest, ScansTenThousandFilesQuickly) {
  TestDevice dev;
  // Builds 100 folders, ten under each of d0 to d9, so d = 37 gives d3/e37. With 100 files in
  // each, that makes 10,000; the .txt ones count too, because Scan lists with "*.*".
  for (int d = 0; d < 100; ++d) {
    std::string dir = dev.Documents("d" + std::to_string(d / 10) + "/e" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < 100; ++f) Touch(dir + "/file" + std::to_string(f) + (f % 50 == 0 ? ".pdb" : ".txt"));
  }
  // The clock starts after the tree is built, so only the scan is timed.
  auto start = std::chrono::steady_clock::now();
  std::vector<CString> files;
  Scan(u"\\My Documents\\", &files);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(files.size(), 10000u);
  // A guard against a scan gone quadratic, loose enough for a loaded machine
  // under the sanitizers; the real figure is printed.
  EXPECT_LT(ms, 3000) << "scan took " << ms << " ms";
  std::printf("scan of 10,000 files: %lld ms\n", static_cast<long long>(ms));
  RecordProperty("scan_ms", static_cast<int>(ms));
}

}  // namespace
