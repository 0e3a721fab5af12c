#include "platform/core/device.h"

#include <gtest/gtest.h>

#include "platform/core/file.h"
#include "platform/core/registry.h"

TEST(DeviceTest, DevicePathsStayInTheirFolders) {
  platform::Device device("/docs", "/root");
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
