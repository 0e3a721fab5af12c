// quorva [DOCUMENTS]: the interactive program; quorva SUBCOMMAND ...: the CLI.
#include <malloc.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "platform/core/device.h"
#include "platform/core/process.h"

#ifdef QUORVA_HAVE_APP
#include "app/run_app.h"
#endif

int main(int argc, char** argv) {
  // Before any file is opened (the locale's included), and before any write.
  platform::OpenClosedStandardDescriptors();
  platform::IgnoreFileSizeSignal();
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
  // A subcommand takes and gives back buffers of a MB in turn (the CSV
  // reader's, the spool's, a rebuild's copies): kept in the heap, they are
  // not mapped, faulted in page by page and unmapped again each time.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  // The subcommands take host paths; the device root holds a change's temporary file and journal.
  platform::Device device = platform::Device::FromEnvironment();
  platform::ScopedDevice deviceScope(device);
  int rc = cli::Main(argc, argv);
  // Output that the close finds undeliverable is output not written.
  if (std::fclose(stdout) != 0 && rc == 0) {
    std::fprintf(stderr, "quorva: cannot write the output: %s\n", std::strerror(errno));
    rc = 1;
  }
  return rc;
}
