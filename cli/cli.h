// The command-line subcommands: the engine, scriptable, without a window.
#pragma once

namespace cli {

// True when argv names a subcommand or an option the command line answers.
bool IsSubcommand(int argc, char** argv);
// Runs it. 0 success; 1 usage error, a file that cannot be opened or a value
// that is refused; 2 a file that is not a Quorva database.
int Main(int argc, char** argv);

}  // namespace cli
