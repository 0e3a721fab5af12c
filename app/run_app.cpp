#include "app/run_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/quorva_app.h"
#include "engine/rebuild_journal.h"
#include "platform/core/device.h"
#include "platform/core/escape.h"
#include "platform/core/launcher.h"
#include "platform/core/registry.h"
#include "platform/term/terminal_device.h"
#include "platform/ui/desktop.h"

namespace {

// A usage error: one line and where to read more, as GNU tools do.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "quorva: %s\nTry 'quorva --help'.\n", platform::ForMessage(problem).c_str());
  return 1;
}

// A dots-per-inch figure: digits only, 1 to 2400.
std::optional<int> ParseDpi(const char* text) {
  if (!text || !*text || std::strlen(text) > 4) return std::nullopt;
  int value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  if (value < 1 || value > 2400) return std::nullopt;
  return value;
}

}  // namespace

int RunApp(int argc, char** argv) {
  term::TerminalOptions options;
  if (const char* env = std::getenv("QUORVA_DPI"); env && *env) {
    auto dpi = ParseDpi(env);
    if (!dpi) return Usage(std::string("QUORVA_DPI=") + env + " is not a number from 1 to 2400");
    options.dpi = *dpi;
  }
  std::optional<std::string> documents;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--no-mouse") {
      options.mouse = false;
    } else if (!optionsEnded && (arg == "--dpi" || arg.rfind("--dpi=", 0) == 0)) {
      const char* value = arg == "--dpi" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 6;
      auto dpi = ParseDpi(value);
      if (!dpi) return Usage("--dpi takes a number from 1 to 2400");
      options.dpi = *dpi;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (documents) {
      return Usage("one documents folder at most");
    } else {
      documents = arg;
    }
  }

  platform::Device device = platform::Device::FromEnvironment(documents);
  platform::FileInfo info;
  if (device.Fs().Inspect(device.DocumentsDir(), true, &info) != 0 || info.kind != platform::FileKind::kFolder) {
    // A word that names no folder was most likely meant as a subcommand.
    if (documents && documents->find('/') == std::string::npos && device.Fs().Inspect(*documents, true, &info) != 0) {
      return Usage(*documents + ": not a subcommand, and no such folder");
    }
    std::fprintf(stderr,
                 "quorva: %s is not a folder; give the documents folder as an argument or in QUORVA_DOCUMENTS\n",
                 platform::ForMessage(device.DocumentsDir()).c_str());
    return 1;
  }
  // Absolute, so that the journal of a record change names the database wherever the program runs from.
  std::filesystem::path folder = std::filesystem::absolute(device.DocumentsDir()).lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) folder = folder.parent_path();
  platform::Device absolute(folder.string(), device.RootDir());
  platform::ScopedDevice deviceScope(absolute);
  // Not in a folder a change would then refuse: the change says why.
  try {
    pdb::CheckDeviceRoot();
    absolute.CreateRootDir();
  } catch (const CFileException&) {
  }
  platform::FileRegistry registry(platform::FileRegistry::DefaultPath(), absolute.Fs());
  platform::ScopedRegistry registryScope(registry);
  platform::SpawnLauncher launcher;
  platform::ScopedLauncher launcherScope(launcher);

  // A record change that an earlier run left half done is finished first.
  RecoverInterruptedRebuild();

  std::string error;
  std::unique_ptr<term::TerminalDevice> terminal = term::TerminalDevice::Open(options, &error);
  if (!terminal) {
    std::fprintf(stderr, "quorva: %s\n", platform::ForMessage(error).c_str());
    return 1;
  }
  // The last resort for an error no screen took: the terminal is given back
  // before the error is printed, so the message lands on a usable screen.
  std::string fatal;
  int code = 0;
  try {
    ui::Desktop desktop(*terminal);
    CQuorvaApp app;
    code = AfxWinMain(app);
  } catch (const std::exception& e) {
    fatal = e.what();
  }
  terminal.reset();
  if (!fatal.empty()) {
    std::fprintf(stderr, "quorva: %s\n", fatal.c_str());
    return 1;
  }
  return code;
}
