// quorva list [FOLDER]: the database list screen's rows, for scripts.
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "cli/cli_internal.h"
#include "engine/database_scan.h"
#include "platform/core/device.h"

namespace cli {

int List(int argc, char** argv) {
  if (argc > 1) return Usage("one FOLDER at most");
  std::optional<platform::Device> device;
  std::optional<platform::ScopedDevice> scope;
  if (argc == 1) {
    std::string folder = argv[0];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const platform::Device& current = platform::Device::Current();
    device.emplace(folder, current.RootDir(), current.Fs());
    scope.emplace(*device);
  }
  const std::string& documents = platform::Device::Current().DocumentsDir();
  struct stat st {};
  if (::stat(documents.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail(documents + ": not a folder");
  }
  // The screen puts each database it finds at the top of its list.
  std::vector<std::string> rows;
  ScanForDatabases(CString(u"\\My Documents\\"), [&](const CString& name, const CString& path) {
    std::string row;
    AppendEscaped(row, name);
    row += '\t';
    AppendEscaped(row, CString::FromHostName(platform::Device::Current().HostPath(path).value_or(path.ToHostName())));
    row += '\n';
    rows.push_back(std::move(row));
  });
  std::string out;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) out += *it;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kOk : Fail("cannot write the output");
}

}  // namespace cli
