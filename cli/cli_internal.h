// What the subcommands share: exit codes, messages, opening a database, and
// the subcommands that live in files of their own.
#pragma once

#include <string>

#include "engine/pdb_database.h"

namespace cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kNotDatabase = 2;

// Prints "quorva: problem" (when given) and the usage text to stderr; kUsage.
int Usage(const char* problem = nullptr);
// Prints message to stderr; kUsage.
int Fail(const std::string& message);
// Opens file and insists that it is one of ours; kOk, or the exit code after
// a message.
int OpenTable(CPDBDatabase& db, const char* file, bool forWriting);
// Appends value as UTF-8 with backslash, TAB, CR and LF written \\, \t, \r, \n.
void AppendEscaped(std::string& out, const CString& value);

int Export(int argc, char** argv);
int Import(int argc, char** argv);
int List(int argc, char** argv);
int Find(int argc, char** argv);
int Stats(int argc, char** argv);

}  // namespace cli
