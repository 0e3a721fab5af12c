// What the subcommands share: exit codes, messages, opening a database, and
// the subcommands that live in files of their own.
#pragma once

#include <string>
#include <vector>

#include "engine/pdb_database.h"

namespace cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kNotDatabase = 2;

// The subcommand running, for messages ("add"); empty before one is chosen.
extern std::string g_command;

// A usage error, as GNU tools report one: "quorva: SUBCOMMAND: problem" and
// a pointer to --help on stderr; kUsage.
int Usage(const std::string& problem);
// Prints "quorva: SUBCOMMAND: message" to stderr; kUsage. A message that
// already starts with "quorva: " is printed as it stands.
int Fail(const std::string& message);
// Text from the user or a file, fit for a message: escaped as AppendEscaped
// does, so that no control character reaches the terminal.
std::string Shown(const CString& text);
std::string Shown(const std::string& utf8);
// Opens file and insists that it is one of ours; kOk, or the exit code after
// a message.
int OpenTable(CPDBDatabase& db, const char* file, bool forWriting);
// Why a record change did not start: its note, or that the file's layout
// does not allow it.
std::string ChangeRefusal(const CPDBDatabase& db);
// Removes flag (as "--json") from the options of argv, those before a "--" or
// the end; true when it was there.
bool TakeFlag(int& argc, char** argv, const char* flag);
// Appends value as UTF-8 with backslash, TAB, CR and LF written \\, \t, \r, \n,
// and every other control character (C0, DEL and C1) as \xHH.
void AppendEscaped(std::string& out, const CString& value);
// The same for text that is UTF-8 already.
void AppendEscapedUtf8(std::string& out, std::string_view utf8);

// A database found below a folder: the name in its header and its host path.
struct FoundDatabase {
  CString name;
  std::string path;
};
// The databases below folder (nullptr: the documents folder), in the order
// the list shows them; kOk, or kUsage after a message.
int DatabasesBelow(const char* folder, std::vector<FoundDatabase>* found);

// Appends the rows of a table of the SQLite database source to db; see
// sqlite_source.cpp.
int ImportSqlite(CPDBDatabase& db, const char* source, const char* table);
// True when path starts as an SQLite database does.
bool IsSqliteFile(const char* path);

int Export(int argc, char** argv);
int Import(int argc, char** argv);
int List(int argc, char** argv);
int Find(int argc, char** argv);
int Stats(int argc, char** argv);
int Sql(int argc, char** argv);

}  // namespace cli
