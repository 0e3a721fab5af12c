#include "platform/core/device.h"

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "."); }

}  // namespace

Device Device::FromEnvironment(std::optional<std::string> documentsDir) {
  std::string docs = documentsDir ? *documentsDir : EnvOr("QUORVA_DOCUMENTS", Home() + "/Documents");
  std::string state = EnvOr("XDG_STATE_HOME", Home() + "/.local/state");
  return Device(docs, state + "/quorva");
}

int Device::CreateRootDir() const { return CreateDirs(*m_fs, m_root); }

std::optional<std::string> Device::HostPath(const CString& path) const {
  if (path.IsEmpty() || path[0] != u'\\') return path.ToUtf8();
  static const CString kDocuments(u"\\My Documents");
  std::string base = m_root;
  CString rest = path.Mid(1);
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
    if (part.IsEmpty()) {
      if (!last) return std::nullopt;  // "\\" in the middle
    } else {
      if (part == u"." || part == u".." || part.Find(u'/') >= 0 || part.Find(u'\0') >= 0) return std::nullopt;
      out += '/';
      out += part.ToUtf8();
    }
    start = end + 1;
  }
  return out;
}

}  // namespace platform
