// quorva [DOCUMENTS]: the interactive program; quorva SUBCOMMAND ...: the CLI.
#include <clocale>
#include <cstring>

#include "cli/cli.h"
#include "platform/core/device.h"

#ifdef QUORVA_HAVE_APP
#include "app/run_app.h"
#endif

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Numbers are read and written in one form everywhere, whatever the locale.
  std::setlocale(LC_NUMERIC, "C");

  if (argc >= 2 && std::strcmp(argv[1], "--has-screens") == 0) {
#ifdef QUORVA_HAVE_APP
    return 0;
#else
    return 1;
#endif
  }
#ifdef QUORVA_HAVE_APP
  // The screens install their own device, on the folder they are given.
  if (!cli::IsSubcommand(argc, argv)) return RunApp(argc, argv);
#endif
  // The subcommands take host paths; the device root holds a change's temporary file and journal.
  platform::Device device = platform::Device::FromEnvironment();
  platform::ScopedDevice deviceScope(device);
  return cli::Main(argc, argv);
}
