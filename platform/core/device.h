// The device this program runs on: where "\My Documents\" and the device root
// lie on the host, and which file system serves them. A swappable service (see
// platform/core/service.h): the program's start installs the real one with
// ScopedDevice, tests install their own.
#pragma once

#include <optional>
#include <string>

#include "platform/core/cstring.h"
#include "platform/core/filesystem.h"
#include "platform/core/service.h"

namespace platform {

class Device {
 public:
  Device(std::string documentsDir, std::string rootDir, FileSystem& fs = FileSystem::Posix())
      : m_documents(std::move(documentsDir)), m_root(std::move(rootDir)), m_fs(&fs) {}

  // The documents folder from documentsDir, else QUORVA_DOCUMENTS, else the
  // user's documents folder (XDG_DOCUMENTS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs,
  // else ~/Documents); the root from $XDG_STATE_HOME/quorva (or
  // ~/.local/state/quorva). Only the program's start calls this.
  static Device FromEnvironment(std::optional<std::string> documentsDir = std::nullopt);

  // XDG_DOCUMENTS_DIR from the text of a user-dirs.dirs file: a line
  // XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/an/absolute/path". nullopt when
  // the line is missing or has another form.
  static std::optional<std::string> DocumentsFromUserDirs(std::string_view text, const std::string& home);

  // The host path of a path. A path that begins with a backslash is a device
  // path: "\My Documents\..." lies under the documents folder, every other one
  // under the device root. Any other path is a host path and used as given.
  // nullopt when a device path would leave its folder ("..", "." or an empty part
  // in the middle, a "/" inside a name).
  std::optional<std::string> HostPath(const CString& path) const;

  // Makes the device root folder (and its parents) when missing: 0, or the
  // errno of the step that failed.
  int CreateRootDir() const;

  const std::string& DocumentsDir() const { return m_documents; }
  const std::string& RootDir() const { return m_root; }
  FileSystem& Fs() const { return *m_fs; }

  // REQUIRES: a ScopedDevice is alive (the program's start or the test made one).
  static Device& Current() { return ServiceSlot<Device>::Current("device"); }

 private:
  std::string m_documents;
  std::string m_root;
  FileSystem* m_fs;
};

// Makes a device current for the lifetime of this object.
using ScopedDevice = ScopedService<Device>;

}  // namespace platform
