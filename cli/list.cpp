// quorva list [FOLDER]: the database list screen's rows, for scripts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/cli_internal.h"
#include "engine/database_scan.h"
#include "platform/core/device.h"
#include "values/json.h"

namespace cli {

// With a folder, a device whose documents directory is that folder is made current for the length
// of the call, so the scan needs no other way to be pointed at it. *unreadable is only ever set,
// so the caller must start it as false.
int DatabasesBelow(const char* folder, std::vector<FoundDatabase>* found, bool* unreadable) {
  std::optional<platform::Device> device;
  std::optional<platform::ScopedDevice> scope;
  if (folder) {
    std::string documents = folder;
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    const platform::Device& current = platform::Device::Current();
    device.emplace(documents, current.RootDir(), current.Fs());
    // The scope is declared after the device and so is destroyed before it, which keeps the device
    // alive for as long as it is current.
    scope.emplace(*device);
  }
  const std::string& documents = platform::Device::Current().DocumentsDir();
  platform::FileInfo info;
  if (platform::Device::Current().Fs().Inspect(documents, true, &info) != 0 || info.kind != platform::FileKind::kFolder) {
    if (folder) return Fail(ShownFile(documents) + ": not a folder");
    return Fail(ShownFile(documents) + ", the documents folder, is not a folder: give FOLDER, or name one in QUORVA_DOCUMENTS");
  }
  std::vector<FoundDatabase> scanned;
  // Paths are turned into host names during the scan, while the device they belong to is still the
  // current one.
  auto host = [](const CString& path) { return platform::Device::Current().HostPath(path).value_or(path.ToHostName()); };
  ScanForDatabases(
      CString(u"\\My Documents\\"),
      [&](const CString& name, const CString& path) { scanned.push_back({name, host(path)}); }, nullptr,
      [&](const CString& path, const std::string& reason) {
        std::string shown = host(path);
        if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
        Fail(ShownFile(shown) + ": " + reason);
        *unreadable = true;
      });
  // The screen puts each database it finds at the top of its list.
  found->assign(scanned.rbegin(), scanned.rend());
  // Folders that could not be read do not fail the call: each has had its message, and the flag
  // tells the caller.
  return kOk;
}

// A path that is not valid UTF-8 cannot be given exactly as JSON text, so its bytes are added in
// base64 under a second key.
void AppendJsonPath(std::string& out, const std::string& path, bool first) {
  json::AppendKey(out, "path", first);
  json::AppendString(out, CString::FromHostName(path));
  if (CString::FromUtf8Exact(path)) return;
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  json::AppendKey(out, "path_base64");
  out += '"';
  // Three bytes make 24 bits, cut into four digits of six. A short last group of n bytes is filled
  // up with zero bits and gives n + 1 digits, then '=': the single byte 0xFF becomes "/w==".
  for (size_t i = 0; i < path.size(); i += 3) {
    const size_t n = std::min<size_t>(3, path.size() - i);
    uint32_t bits = 0;
    for (size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < n ? static_cast<unsigned char>(path[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 0x3F] : '=';
  }
  out += '"';
}

int List(int argc, char** argv) {
  bool asJson = false;
  if (int rc = ReadOptions(argc, argv, {{"--json", &asJson}})) return rc;
  if (argc > 1) return Usage("one FOLDER at most");
  std::vector<FoundDatabase> found;
  bool unreadable = false;
  if (int rc = DatabasesBelow(argc == 1 ? argv[0] : nullptr, &found, &unreadable)) return rc;
  std::string out;
  for (const FoundDatabase& db : found) {
    if (asJson) {
      out += '{';
      json::AppendKey(out, "name", true);
      json::AppendString(out, db.name);
      AppendJsonPath(out, db.path);
      out += "}\n";
      continue;
    }
    AppendEscaped(out, db.name);
    out += '\t';
    AppendEscaped(out, CString::FromHostName(db.path));
    out += '\n';
  }
  if (int rc = WriteOut(out)) return rc;
  // What could be listed is out; the status says that the list is not whole.
  return unreadable ? kUsage : kOk;
}

}  // namespace cli
