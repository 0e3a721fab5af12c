// A device whose documents folder and root are scratch folders, current for
// the test's lifetime.
#pragma once

#include <filesystem>

#include "platform/core/device.h"
#include "support/temp_dir.h"

class TestDevice {
 public:
  explicit TestDevice(platform::FileSystem& fs = platform::FileSystem::Posix())
      : m_device(m_dir / "My Documents", m_dir / "root", fs), m_scope(m_device) {
    std::filesystem::create_directories(m_device.DocumentsDir());
    std::filesystem::create_directories(m_device.RootDir());
  }

  std::string Documents(const std::string& name = "") const {
    return m_device.DocumentsDir() + (name.empty() ? "" : "/" + name);
  }
  std::string Root(const std::string& name = "") const { return m_device.RootDir() + (name.empty() ? "" : "/" + name); }
  platform::Device& device() { return m_device; }

 private:
  // The order of these three members matters: m_device takes its paths from m_dir, and m_scope
  // takes m_device. Destruction runs backwards, so the scope ends first, then the device, and the
  // folder is removed last.
  TempDir m_dir;
  platform::Device m_device;
  platform::ScopedDevice m_scope;
};
