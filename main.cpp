// quorva [DOCUMENTS]: the interactive program; quorva SUBCOMMAND ...: the CLI.
#include <clocale>
#include <cstring>

#include "cli/cli.h"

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
  if (cli::IsSubcommand(argc, argv)) return cli::Main(argc, argv);
#ifdef QUORVA_HAVE_APP
  return RunApp(argc, argv);
#else
  return cli::Main(argc, argv);
#endif
}
