/*
 * Drives the Reg calls and the storage behind them against a real file, plain text and a registry
 * with injected failures. The calls take no registry argument, so the file tests first put a
 * FileRegistry in place with ScopedRegistry, and the calls then act on it while that scope lasts.
 * The RegistryTree tests skip the calls and check parsing and writing of the text alone. The last
 * group checks error codes, access rights and handles on a TestRegistry. Several tests build a
 * second registry on the same path, so that what they read can only have come from disk.
 */
#include "platform/core/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/fault_file_system.h"
#include "support/temp_dir.h"
#include "support/test_registry.h"

namespace fs = std::filesystem;
using platform::FileRegistry;
using platform::RegistryTree;
using platform::RegValue;

namespace {

// Three levels deep, so creating it also has to create its two parents, which get sections of
// their own in the file.
constexpr const char16_t* kPrefKey = u"Software\\Microsoft\\DBPref";

// Built from the byte range, not from a C string, so a NUL in the file does not cut the text short
// before it is compared.
std::string ReadText(const std::string& path) {
  std::vector<unsigned char> b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}
void WriteText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Copies the number in the machine's byte order, so on a little-endian machine 1 becomes the bytes
// 1, 0, 0, 0.
RegValue Dword(DWORD d) {
  RegValue v{REG_DWORD, std::vector<BYTE>(4)};
  std::memcpy(v.data.data(), &d, 4);
  return v;
}

LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value through the registry calls, or the error code as a negative number.
long long QueryDword(const char16_t* name) {
  HKEY key;
  // No handle exists when the open fails, so this path leaves without closing one.
  if (LONG err = RegOpenKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, KEY_READ, &key)) return -err;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG err = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return err ? -err : value;
}

// Writes the four preference-like values the way the program does.
LONG SaveFour(DWORD a, DWORD b, DWORD c, DWORD d) {
  HKEY key;
  // Opening comes first, and creation is tried only when that fails. The error a caller sees for a
  // missing key is therefore the one from the creation.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
    if (LONG err =
            RegCreateKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
      return err;
    }
  }
  // The first error stops the chain, and values already set stay set; nothing is rolled back. The
  // fourth argument is stored before the third, an order the injected failure test below depends
  // on.
  LONG err = SetDword(key, u"DV101", a);
  if (!err) err = SetDword(key, u"DP102", b);
  if (!err) err = SetDword(key, u"DRHT104", d);
  if (!err) err = SetDword(key, u"DRHT103", c);
  RegCloseKey(key);
  return err;
}

// Every test gets its own temporary folder. The folders config and quorva do not exist in it at
// first, so the first save has to make them.
class FileRegistryTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_dir / "config/quorva/registry.reg"; }
  TempDir m_dir;
};

// The inner block ends the first registry before the file is read, and a second one is then built
// from that file alone.
TEST_F(FileRegistryTest, RoundTripThroughTheFile) {
  {
    FileRegistry reg(Path(), platform::FileSystem::Posix());
    platform::ScopedRegistry scope(reg);
    EXPECT_EQ(QueryDword(u"DV101"), -ERROR_FILE_NOT_FOUND);  // no key yet
    ASSERT_EQ(SaveFour(1, 0, 120, 150), ERROR_SUCCESS);
    HKEY key;
    DWORD disposition = 0;
    // Creating a key that exists opens it and keeps its values: the file checked below still holds
    // the four saved before this call.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    const char16_t text[] = u"caf\u00e9 \"q\" \\";
    // The size is in bytes and includes the terminator: ten characters and a NUL make 22.
    ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Pins the exact bytes written. Parents come before children even when they hold no values, and
  // values are sorted by name, not by order of saving. Numbers are eight hex digits, so 120 is
  // 00000078 and 150 is 00000096. Text is UTF-8, with quotes and backslashes escaped.
  EXPECT_EQ(ReadText(Path()),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\DBPref]\n"
            "\"DP102\"=dword:00000000\n"
            "\"DRHT103\"=dword:00000078\n"
            "\"DRHT104\"=dword:00000096\n"
            "\"DV101\"=dword:00000001\n"
            "\"Name\"=\"caf\xc3\xa9 \\\"q\\\" \\\\\"\n\n");

  FileRegistry again(Path(), platform::FileSystem::Posix());
  platform::ScopedRegistry scope(again);
  EXPECT_EQ(QueryDword(u"DV101"), 1);
  EXPECT_EQ(QueryDword(u"dp102"), 0);  // names ignore case
  EXPECT_EQ(QueryDword(u"DRHT103"), 120);
  EXPECT_EQ(QueryDword(u"DRHT104"), 150);
  HKEY key;
  // Key paths ignore case too, in each of their parts.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\microsoft\\dbpref", 0, KEY_READ, &key), ERROR_SUCCESS);
  char16_t buf[32] = {};
  DWORD size = sizeof buf, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(CString(buf), u"caf\u00e9 \"q\" \\");
  RegCloseKey(key);
}

TEST_F(FileRegistryTest, FailedWriteLeavesTheOldFileAndValue) {
  FileRegistry reg(Path(), platform::FileSystem::Posix());
  platform::ScopedRegistry scope(reg);
  ASSERT_EQ(SaveFour(0, 2, 20, 50), ERROR_SUCCESS);
  std::string before = ReadText(Path());
  // The temporary file's place is taken, so the rewrite cannot start.
  std::string tmp = Path() + "." + std::to_string(getpid()) + ".tmp";
  fs::create_directory(tmp);

  // The key exists already, so the open succeeds and it is the first value, DV101, that fails to
  // be saved.
  EXPECT_NE(SaveFour(1, 5, 40, 60), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(Path()), before);
  // The value in memory must stay at 0 as well, or the program would see a setting that is gone
  // after a restart.
  EXPECT_EQ(QueryDword(u"DV101"), 0);

  // With the obstacle gone the same registry object saves again, so one failure does not disable
  // it.
  fs::remove(tmp);
  ASSERT_EQ(SaveFour(1, 5, 40, 60), ERROR_SUCCESS);
  EXPECT_EQ(QueryDword(u"DV101"), 1);
  EXPECT_EQ(fs::directory_entry(fs::path(Path()).parent_path()).exists(), true);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(fs::path(Path()).parent_path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"registry.reg"});  // no temporary file left behind
}

// The same injector as the engine's: each change a save makes (folder, temporary
// file, write, flush, rename) fails in turn.
TEST_F(FileRegistryTest, EachFailedChangeOfASaveLeavesTheOldFileAndValue) {
  {
    // The first save uses the real file system, so a complete old file is there before any fault
    // is injected.
    FileRegistry reg(Path(), platform::FileSystem::Posix());
    platform::ScopedRegistry scope(reg);
    ASSERT_EQ(SaveFour(0, 2, 20, 50), ERROR_SUCCESS);
  }
  const std::string before = ReadText(Path());
  int k = 0;
  // Round k lets k changes through and fails the next one. The registry is built anew in each
  // round, so it starts from the old file and not from the state a failed round left in memory.
  for (;; ++k) {
    FaultFileSystem faults(k, false);
    FileRegistry reg(Path(), faults);
    platform::ScopedRegistry scope(reg);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    LONG err = SetDword(key, u"DV101", 1);
    RegCloseKey(key);
    if (err == ERROR_SUCCESS) {  // k is past the last change that matters
      EXPECT_EQ(QueryDword(u"DV101"), 1);
      break;
    }
    // Proves that the error came from the injected fault and not from some other cause.
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(ReadText(Path()), before) << "change " << k;
    EXPECT_EQ(QueryDword(u"DV101"), 0) << "change " << k;
    size_t entries = 0;
    // The only entry allowed in the folder is registry.reg itself.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(Path()).parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "change " << k << " left a temporary file";
  }
  // Guards against a loop that proves nothing: a save that ignored its errors would succeed at k =
  // 0 and end the test at once. Reaching 5 means that rounds 0 to 4 each failed and kept the old
  // state.
  EXPECT_GE(k, 5) << "the save went through fewer changes than it makes";
}

TEST_F(FileRegistryTest, UnwritableFolderFailsTheWrite) {
  // A plain file named config makes it impossible to create the folder quorva below it.
  WriteText(m_dir / "config", "a file where the folder should be");
  FileRegistry reg(Path(), platform::FileSystem::Posix());
  platform::ScopedRegistry scope(reg);
  HKEY key;
  // Creating a key already writes the file, so the failure shows here, before any value is set.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_PATH_NOT_FOUND);
  // The key that could not be saved must not linger in memory either.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileRegistryTest, CorruptFileReadsAsEmptyAndIsKept) {
  // Each sample breaks in its own way: bytes that are no text, a bad dword digit, a key line
  // without its bracket, another header, and an empty file. The first needs an explicit length
  // because it starts with a NUL.
  const std::string garbage[] = {
      std::string("\x00\x01\xff\xfe garbage", 13),
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Microsoft\\DBPref]\n\"DV101\"=dword:zz\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Microsoft\\DBPref\n",
      "REGEDIT4\n",
      "",
  };
  for (const std::string& text : garbage) {
    fs::create_directories(fs::path(Path()).parent_path());
    WriteText(Path(), text);
    FileRegistry reg(Path(), platform::FileSystem::Posix());
    platform::ScopedRegistry scope(reg);
    EXPECT_EQ(QueryDword(u"DV101"), -ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SaveFour(1, 3, 40, 70), ERROR_SUCCESS);
    // The unreadable content is kept byte for byte under a second name, while the save puts a
    // readable file in its place.
    EXPECT_EQ(ReadText(Path() + ".corrupt"), text);
    EXPECT_TRUE(RegistryTree::FromText(ReadText(Path())).has_value());
    // Clears both files, so that the next sample cannot pass on a copy left by this one.
    fs::remove_all(m_dir / "config");
  }
}

TEST_F(FileRegistryTest, AFolderInPlaceOfTheFileReadsAsEmpty) {
  // Makes registry.reg itself a folder, so the path exists but cannot be read as a file.
  fs::create_directories(Path());
  FileRegistry reg(Path(), platform::FileSystem::Posix());
  platform::ScopedRegistry scope(reg);
  EXPECT_EQ(QueryDword(u"DV101"), -ERROR_FILE_NOT_FOUND);
}

TEST(RegistryTreeTest, ReadsTheExportFormat) {
  // Gathers what the reader must accept: a byte order mark, CRLF line ends, comments, a root name
  // in lower case, a dword of one digit, a hex list continued on the next line, and deletion marks
  // for a value and a key.
  std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
      "\"Skipped\"=dword:00000001\r\n"
      "[hkey_current_user\\Software\\Microsoft\\DBPref]\r\n"
      "\"DV101\"=dword:1\r\n"
      "\"Gone\"=-\r\n"
      "@=\"default\"\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
  std::optional<RegistryTree> tree = RegistryTree::FromText(text);
  ASSERT_TRUE(tree);
  // Neither parent has a section in the text; they exist because a deeper key names them.
  EXPECT_TRUE(tree->HasKey(u"Software"));
  EXPECT_TRUE(tree->HasKey(u"Software\\Microsoft"));
  // Sections under another root are skipped with their values, and are not merged into the current
  // user's keys.
  EXPECT_FALSE(tree->HasKey(u"Software\\Other"));
  EXPECT_FALSE(tree->HasKey(u"Software\\Old"));
  ASSERT_TRUE(tree->Find(kPrefKey, u"DV101"));
  EXPECT_EQ(*tree->Find(kPrefKey, u"DV101"), Dword(1));
  // Deleting a value that was never there is no error and leaves no empty entry behind.
  EXPECT_EQ(tree->Find(kPrefKey, u"Gone"), nullptr);
  // The @ line sets the default value, stored under the empty name. Its data is UTF-16 with a
  // terminator, so seven letters take 16 bytes.
  EXPECT_EQ(*tree->Find(kPrefKey, u""),
            (RegValue{REG_SZ, {'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}}));
  EXPECT_EQ(*tree->Find(kPrefKey, u"Bytes"), (RegValue{REG_BINARY, {1, 2, 3}}));
  EXPECT_EQ(*tree->Find(kPrefKey, u"Multi"), (RegValue{REG_MULTI_SZ, {0x41, 0, 0, 0, 0, 0}}));
}

TEST(RegistryTreeTest, RefusesMalformedText) {
  // One fault is enough to refuse the whole text. Among the less obvious ones are a dword of nine
  // digits, a hex list whose continuation never comes, an unknown escape, an empty part in a key
  // path, and words after a complete value.
  const char* bad[] = {
      "Windows Registry Editor Version 4.00\n",
      "Windows Registry Editor Version 5.00\n\"DV101\"=dword:00000001\n",  // value before any key
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"DV101\"=dword:123456789\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"DV101=dword:1\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"DV101\"=hex:1g\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"DV101\"=hex:01,\\\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"S\"=\"bad \\escape\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nDV101=dword:1\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\\\\B]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"X\"=dword:1 trailing\n",
  };
  for (const char* text : bad) EXPECT_FALSE(RegistryTree::FromText(text)) << text;
}

TEST(RegistryTreeTest, AnyValueSurvivesTheText) {
  RegistryTree tree;
  tree.AddKey(u"K\\\u00e9t\u00e9");
  // These have to come back byte for byte, even where the type and the data disagree, as with a
  // REG_DWORD of two bytes that no eight-digit number can express.
  const RegValue values[] = {
      Dword(0xDEADBEEF),
      {REG_SZ, {'a', 0, '\n', 0, 'b', 0, 0, 0}},  // a line break cannot be written as text
      {REG_SZ, {'a', 0}},                         // no terminator
      {REG_SZ, {0x00, 0xD8, 0, 0}},               // a lone surrogate
      {REG_DWORD, {1, 2}},
      {REG_BINARY, {}},
      {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  int i = 0;
  // The running digit keeps the names apart, so no value replaces another. The quote and backslash
  // in each name test the escaping of names as well.
  for (const RegValue& v : values) tree.Set(u"K\\\u00e9t\u00e9", u"v\"\\" + std::u16string(1, u'0' + i++), v);
  std::optional<RegistryTree> back = RegistryTree::FromText(tree.ToText());
  ASSERT_TRUE(back) << tree.ToText();
  EXPECT_EQ(*back, tree) << tree.ToText();
}

TEST(RegistryCallsTest, AccessSizesAndHandles) {
  // No ScopedRegistry is needed here: the calls act on a TestRegistry as soon as it exists.
  TestRegistry reg;
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPrefKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetDword(key, u"DV101", 7), ERROR_SUCCESS);
  BYTE three[3] = {};
  // A REG_DWORD must be exactly four bytes. The refused call changes nothing, as the 7 read back
  // further down shows.
  EXPECT_EQ(RegSetValueExW(key, u"DV101", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"DV101", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_ACCESS_DENIED);  // opened for writing only
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The variable still holds the old handle value, which has to be refused once closed, for
  // closing and for writing alike.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(key, u"DV101", 1), ERROR_INVALID_HANDLE);

  HKEY parent, child;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // A path may start from an open key instead of a root, and is then relative to that key.
  ASSERT_EQ(RegOpenKeyExW(parent, u"Microsoft\\DBPref", 0, KEY_READ, &child), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(child, u"DV101", 1), ERROR_ACCESS_DENIED);  // opened for reading only
  DWORD type = 0;
  size = 0;
  // Without a buffer the call succeeds and only reports the type and the size needed.
  EXPECT_EQ(RegQueryValueExW(child, u"DV101", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  BYTE small[2];
  size = sizeof small;
  // The size goes in as the room available, 2, and comes out as the room needed, 4, so a caller
  // can retry with a larger buffer.
  EXPECT_EQ(RegQueryValueExW(child, u"DV101", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  size = 4;
  EXPECT_EQ(RegQueryValueExW(child, u"DV101", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(RegQueryValueExW(child, u"DP102", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(child);
  RegCloseKey(parent);

  // The doubled separator leaves an empty part in the path, which is reported as a bad name and
  // not as a missing key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\\\Microsoft", 0, KEY_READ, &key), ERROR_INVALID_NAME);
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(std::uintptr_t{0x80000002}), u"Software", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
}

TEST(RegistryCallsTest, InjectedWriteFailureIsReportedAndStopsTheSequence) {
  TestRegistry reg;
  reg.FailWritesOf(u"DRHT104");
  EXPECT_EQ(SaveFour(1, 4, 60, 90), ERROR_WRITE_FAULT);
  // The failed write is logged as an attempt too. DRHT103 is absent because SaveFour stopped
  // before reaching it, and the two earlier values remain stored.
  EXPECT_EQ(reg.attempts(), (std::vector<std::u16string>{u"DV101", u"DP102", u"DRHT104"}));
  EXPECT_EQ(reg.Dword(kPrefKey, u"DV101"), 1u);
  EXPECT_EQ(reg.Dword(kPrefKey, u"DP102"), 4u);
  EXPECT_EQ(reg.Dword(kPrefKey, u"DRHT104"), std::nullopt);
  EXPECT_EQ(reg.Dword(kPrefKey, u"DRHT103"), std::nullopt);
}

TEST(RegistryCallsTest, InjectedKeyCreationFailure) {
  TestRegistry reg;
  reg.FailKeyCreation();
  // The key is missing, so SaveFour falls through to creating it and returns that error unchanged,
  // before any value is attempted.
  EXPECT_EQ(SaveFour(1, 4, 60, 90), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(reg.attempts().empty());
  EXPECT_FALSE(reg.KeyExists(kPrefKey));
}

}  // namespace
