/*
 * Finds the two host folders behind device paths and turns a device path into a host path.
 * FromEnvironment picks the folders once, from an argument, the environment or the user-dirs file,
 * and builds a Device from them. From then on HostPath works on the stored strings alone and
 * touches no disk, so a path it gives need not exist. CreateRootDir has to run before files are
 * created under a root that is not there yet.
 */
#include "platform/core/device.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// A variable set to nothing counts as unset, so an empty HOME gives "." and not paths that start
// at "/".
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "."); }

}  // namespace

std::optional<std::string> Device::DocumentsFromUserDirs(std::string_view text, const std::string& home) {
  std::optional<std::string> found;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    // The key is 19 characters, so the line needs at least 20: otherwise the opening quote would
    // pass for the closing one and the length below would wrap around.
    if (line.substr(0, kKey.size()) != kKey || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string_view value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.find('"') != std::string_view::npos || value.find('\\') != std::string_view::npos) continue;
    if (value == "$HOME" || value.substr(0, 6) == "$HOME/") {
      // Dropping the 5 characters of "$HOME" leaves the slash: "$HOME/Docs" with home "/h" becomes
      // "/h/Docs".
      found = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      found = std::string(value);
    }
    // The last such line counts, as for a shell that sources the file.
  }
  return found;
}

Device Device::FromEnvironment(std::optional<std::string> documentsDir) {
  std::string docs;
  if (documentsDir) {
    docs = *documentsDir;
  } else if (const char* v = std::getenv("QUORVA_DOCUMENTS"); v && *v) {
    docs = v;
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dirs = (config && *config == '/' ? std::string(config) : Home() + "/.config") + "/user-dirs.dirs";
    std::string text;
    int err = 0;
    if (std::unique_ptr<FileHandle> file = FileSystem::Posix().Open(dirs, OpenMode::kRead, &err)) {
      uint64_t size = 0;
      size_t got = 0;
      // A settings file, never large; one that cannot be read names no folder.
      if (file->Size(&size) == 0 && size < (1u << 20)) {
        text.resize(static_cast<size_t>(size));
        if (file->ReadAt(text.data(), text.size(), 0, &got) != 0) got = 0;
        text.resize(got);
      }
    }
    docs = DocumentsFromUserDirs(text, Home()).value_or(Home() + "/Documents");
  }
  // A relative XDG_STATE_HOME is ignored, as the XDG rules ask: it would
  // name another folder from every folder the program runs in.
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  const std::string state = stateHome && *stateHome == '/' ? std::string(stateHome) : Home() + "/.local/state";
  return Device(docs, state + "/quorva");
}

int Device::CreateRootDir() const { return CreateDirs(*m_fs, m_root); }

std::optional<std::string> Device::HostPath(const CString& path) const {
  if (path.IsEmpty() || path[0] != u'\\') return path.ToHostName();
  static const CString kDocuments(u"\\My Documents");
  std::string base = m_root;
  CString rest = path.Mid(1);
  // The prefix has 13 units and must end the path or be followed by a backslash: "\My
  // Documents2\a" has "2" there and falls under the root.
  if (path.Left(kDocuments.GetLength()).CompareNoCase(kDocuments) == 0 &&
      (path.GetLength() == kDocuments.GetLength() || path[kDocuments.GetLength()] == u'\\')) {
    base = m_documents;
    rest = path.Mid(kDocuments.GetLength() + 1);
  }
  std::string out = base;
  int start = 0;
  while (start <= rest.GetLength()) {
    int end = rest.Find(u'\\', start);
    if (end < 0) end = rest.GetLength();
    CString part = rest.Mid(start, end - start);
    bool last = end == rest.GetLength();
    // A trailing backslash leaves an empty last part, which adds nothing: "\a\" and "\a" name the
    // same host path.
    if (part.IsEmpty()) {
      if (!last) return std::nullopt;  // "\\" in the middle
    } else {
      if (part == u"." || part == u".." || part.Find(u'/') >= 0 || part.Find(u'\0') >= 0) return std::nullopt;
      out += '/';
      out += part.ToHostName();
    }
    start = end + 1;
  }
  return out;
}

}  // namespace platform
