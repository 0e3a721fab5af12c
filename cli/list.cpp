// quorva list [FOLDER]: the database list screen's rows, for scripts.
#include <cstdio>
#include <optional>

#include "cli/cli_internal.h"
#include "engine/database_scan.h"
#include "platform/core/device.h"
#include "values/json.h"

namespace cli {

int DatabasesBelow(const char* folder, std::vector<FoundDatabase>* found) {
  std::optional<platform::Device> device;
  std::optional<platform::ScopedDevice> scope;
  if (folder) {
    std::string documents = folder;
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    const platform::Device& current = platform::Device::Current();
    device.emplace(documents, current.RootDir(), current.Fs());
    scope.emplace(*device);
  }
  const std::string& documents = platform::Device::Current().DocumentsDir();
  platform::FileInfo info;
  if (platform::Device::Current().Fs().Inspect(documents, true, &info) != 0 || info.kind != platform::FileKind::kFolder) {
    return Fail(ShownFile(documents) + ": not a folder");
  }
  std::vector<FoundDatabase> scanned;
  ScanForDatabases(CString(u"\\My Documents\\"), [&](const CString& name, const CString& path) {
    scanned.push_back({name, platform::Device::Current().HostPath(path).value_or(path.ToHostName())});
  });
  // The screen puts each database it finds at the top of its list.
  found->assign(scanned.rbegin(), scanned.rend());
  return kOk;
}

int List(int argc, char** argv) {
  bool asJson = false;
  if (int rc = ReadOptions(argc, argv, {{"--json", &asJson}})) return rc;
  if (argc > 1) return Usage("one FOLDER at most");
  std::vector<FoundDatabase> found;
  if (int rc = DatabasesBelow(argc == 1 ? argv[0] : nullptr, &found)) return rc;
  std::string out;
  for (const FoundDatabase& db : found) {
    if (asJson) {
      out += '{';
      json::AppendKey(out, "name", true);
      json::AppendString(out, db.name);
      json::AppendKey(out, "path");
      json::AppendString(out, CString::FromHostName(db.path));
      out += "}\n";
      continue;
    }
    AppendEscaped(out, db.name);
    out += '\t';
    AppendEscaped(out, CString::FromHostName(db.path));
    out += '\n';
  }
  return WriteOut(out);
}

}  // namespace cli
