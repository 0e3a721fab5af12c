/*
 * Checks how device paths become host paths, where the documents folder comes from, and what
 * happens when no device or registry is installed. Path mapping and parsing of the user-dirs text
 * run on plain arguments. The environment test builds a temporary home and adds one source after
 * another, so each step shows which source wins.
 */
#include "platform/core/device.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/file.h"
#include "platform/core/registry.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

TEST(DeviceTest, DevicePathsStayInTheirFolders) {
  platform::Device device("/docs", "/root");
  // A leading backslash marks a device path; other paths pass unchanged. The documents folder
  // matches in either letter case, and both slash kinds separate parts. In "a/../../x.pdb" the
  // second ".." would climb out of /docs, so the path is refused, as are "." and an empty part.
  struct {
    const char16_t* path;
    const char* host;  // nullptr: refused
  } cases[] = {
      {u"\\My Documents\\Books.pdb", "/docs/Books.pdb"},
      {u"\\My Documents\\Quorva", "/docs/Quorva"},
      {u"\\my documents\\a\\b.pdb", "/docs/a/b.pdb"},
      {u"\\My Documents\\", "/docs"},
      {u"\\TempQuorvaFile.pdb", "/root/TempQuorvaFile.pdb"},
      {u"\\My Documents\\..\\etc", nullptr},
      {u"\\My Documents\\a/../../x.pdb", nullptr},
      {u"\\My Documents\\.", nullptr},
      {u"\\My Documents\\\\x", nullptr},
      {u"\\..", nullptr},
      {u"relative/host.pdb", "relative/host.pdb"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> host = device.HostPath(c.path);
    if (c.host) {
      // ASSERT ends the test here, before an empty result can be dereferenced below.
      ASSERT_TRUE(host) << CString(c.path);
      EXPECT_EQ(*host, c.host);
    } else {
      EXPECT_FALSE(host) << CString(c.path);
    }
  }
}

// Nothing falls back to the user's real folders or settings: a use of a service
// that neither the program's start nor the test installed stops loudly.
TEST(DeviceTest, AUseWithoutAnInstalledDeviceOrRegistryStopsLoudly) {
  // EXPECT_DEATH runs the statement in a child process and matches its error output, so the stop
  // doesn't end the test run. No TestDevice may be alive here, or the call would succeed.
  EXPECT_DEATH(platform::Device::Current(), "no device is installed");
  EXPECT_DEATH(
      {
        CFile file;
        file.Open(u"\\My Documents\\a.pdb", CFile::modeRead);
      },
      "no device is installed");
  EXPECT_DEATH(
      {
        HKEY key;
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key);
      },
      "no registry is installed");
}

TEST(DeviceTest, DocumentsFolderFromUserDirs) {
  // The last matching line wins, blanks before the name and a trailing carriage return are
  // ignored, and $HOME becomes the folder passed in. The value must be quoted and absolute.
  struct {
    const char* text;
    const char* docs;  // nullptr: none
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/u/Dokumente"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", nullptr},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> docs = platform::Device::DocumentsFromUserDirs(c.text, "/home/u");
    EXPECT_EQ(docs.has_value(), c.docs != nullptr) << c.text;
    if (docs && c.docs) {
      EXPECT_EQ(*docs, c.docs) << c.text;
    }
  }
}

TEST(DeviceTest, DocumentsFolderFromTheEnvironment) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path().c_str());
  // Unset first, so that a value from the user's own shell can't decide the result.
  ScopedEnv quorva("QUORVA_DOCUMENTS", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", (home / "conf").c_str());
  EXPECT_EQ(platform::Device::FromEnvironment().DocumentsDir(), home / "Documents");  // no user-dirs.dirs
  std::filesystem::create_directories(home / "conf");
  WriteFileBytes(home / "conf/user-dirs.dirs", {'X', 'D', 'G', '_'});  // a line of no use
  EXPECT_EQ(platform::Device::FromEnvironment().DocumentsDir(), home / "Documents");
  const std::string line = "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
  WriteFileBytes(home / "conf/user-dirs.dirs", std::vector<unsigned char>(line.begin(), line.end()));
  EXPECT_EQ(platform::Device::FromEnvironment().DocumentsDir(), home / "Papiers");
  {
    // The variable beats the user-dirs entry, but only inside this block; the argument below is
    // then tried against that entry alone.
    ScopedEnv given("QUORVA_DOCUMENTS", "/given");
    EXPECT_EQ(platform::Device::FromEnvironment().DocumentsDir(), "/given");
  }
  EXPECT_EQ(platform::Device::FromEnvironment(std::string("/arg")).DocumentsDir(), "/arg");
}
