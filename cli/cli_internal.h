// What the subcommands share: exit codes, messages, opening a database,
// reading values, and the table of subcommands (one file each).
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdb_database.h"
#include "engine/record_builder.h"
#include "platform/core/byte_scan.h"
#include "platform/core/escape.h"
#include "values/escape.h"

namespace cli {

constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kNotDatabase = 2;
// What a subcommand returns after printing the usage for --help; exit status 0.
constexpr int kHelpShown = -1;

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
// A host file name, fit for a message (a byte that is not UTF-8 as \xHH).
std::string ShownFile(std::string_view hostName);
// Writes to standard output; false (with errno set) when not all of it went out.
bool Emit(const std::string& text);
// True when standard output is a terminal.
bool OutputIsTerminal();
// Writes rows of data as stored; to a terminal, with their control
// characters escaped (AppendControlsEscaped), so that a stored escape
// sequence is shown, not obeyed.
bool EmitRows(const std::string& rows);
// Reports that the output could not be written; kUsage.
int OutputFailed();
// The whole output is out (flushed), or the command fails.
int Finish();
// kOk for a change reported done, after printing the note it may carry.
int Done(const CPDBDatabase& db);
// Opens file and insists that it is one of ours; kOk, or the exit code after
// a message.
int OpenTable(CPDBDatabase& db, const char* file, bool forWriting);
// Why a record change did not start: its note, or that the file's layout
// does not allow it.
std::string ChangeRefusal(const CPDBDatabase& db);
// Reports a refused change, "WHAT: why", or only that the file was changed by
// another program since it was read; kUsage.
int RefusedChange(const CPDBDatabase& db, const std::string& what);
// An option a subcommand takes: a flag (on is set when it is given) or one
// with a value (value points at the last one given).
struct Option {
  const char* name;  // "--json"
  bool* on = nullptr;
  const char** value = nullptr;
};
// Reads argv as GNU tools do: an argument that starts with "--" is an option
// anywhere before a "--" (which ends them, and is dropped), a value follows
// its option as the next argument or after '='; "-" and other arguments of one
// dash (as -12.5) are operands, but for a first -h. The operands are left in
// argv[0..argc), in order. Only the options of the running subcommand's table
// are taken; options binds each to its variable. kOk, kHelpShown after
// printing the subcommand's help for -h or --help, or a usage error that
// names the option.
int ReadOptions(int& argc, char** argv, std::span<const Option> options);
inline int ReadOptions(int& argc, char** argv, std::initializer_list<Option> options) {
  return ReadOptions(argc, argv, std::span<const Option>(options.begin(), options.size()));
}

// What chooses records as the browser's filter does: --match TEXT, as Find
// takes it (--field, --case, --begin, --word), or with --exact one field's
// whole display text.
struct MatchOptions {
  const char* text = nullptr;  // nullptr: no --match, every record
  const char* field = nullptr;
  bool matchCase = false;
  bool begin = false;
  bool word = false;
  bool exact = false;

  // Appends the options that set these, for ReadOptions.
  void Bind(std::vector<Option>& options);
  // Before the file is opened: kOk, or a usage error for options that do not
  // go together (a flag without --match, an empty TEXT without --exact...).
  int Check() const;
  // The records of db they keep, in the file's order, into kept (left
  // nullopt without --match); kOk, or kUsage after a message naming a field
  // file does not have.
  int Select(CPDBDatabase& db, const char* file, std::optional<std::vector<WORD>>* kept) const;
};
// The options of the subcommands that print a table's texts, dump and
// counts: --json, --digits N and the filter's.
struct TextOptions {
  bool asJson = false;
  int digits = 2;
  MatchOptions match;
  // ReadOptions over argv, then --digits and the filter's options checked;
  // kOk, kHelpShown, or a usage error.
  int Read(int& argc, char** argv);
};
// A record number as typed (digits only, from 1); nullopt for anything else.
std::optional<long> RecordNumber(const char* text);
// Record number n (from 1) to an index of db, or a message and nullopt.
std::optional<WORD> RecordIndex(const CPDBDatabase& db, const char* file, long n);
// Reads one value per field from argv into values, or reports the first refusal.
int ReadValues(const CPDBDatabase& db, int argc, char** argv, std::vector<FieldValue>* values);
// The decimal digits of "--digits N", 0 to 9: text (nullptr: not given,
// digits keeps its default) into digits; kOk, or a usage error.
int ReadDigits(const char* text, int* digits);
// The first field named name, spelt as given or else in any letter case;
// nullopt when none is.
std::optional<WORD> FieldNamed(const CPDBDatabase& db, const char* name);
// Writes out to standard output and flushes it; kOk, or kUsage after a message.
int WriteOut(const std::string& out);
using platform::AppendControlsEscaped;

// A database found below a folder: the name in its header and its host path.
struct FoundDatabase {
  CString name;
  std::string path;
};
// The databases below folder (nullptr: the documents folder), in the order
// the list shows them; kOk, or kUsage after a message. Each candidate that
// cannot be read is named on stderr with the reason, and sets *unreadable.
int DatabasesBelow(const char* folder, std::vector<FoundDatabase>* found, bool* unreadable);

// Appends "path": and the host path as a JSON string (after a comma unless
// first); a path that is not UTF-8 also as "path_base64": its bytes, so
// that the file can be found again.
void AppendJsonPath(std::string& out, const std::string& path, bool first = false);

// Appends the rows of a table of the SQLite database source to db; see
// sqlite_source.cpp.
int ImportSqlite(CPDBDatabase& db, const char* source, const char* table);
// True when path starts as an SQLite database does.
bool IsSqliteFile(const char* path);

int Info(int argc, char** argv);
int Dump(int argc, char** argv);
int Create(int argc, char** argv);
int Add(int argc, char** argv);
int Set(int argc, char** argv);
int Delete(int argc, char** argv);
int Export(int argc, char** argv);
int Import(int argc, char** argv);
int List(int argc, char** argv);
int Find(int argc, char** argv);
int Stats(int argc, char** argv);
int Counts(int argc, char** argv);
int Sql(int argc, char** argv);

// An option as the help lists it: name, the word for its value (nullptr:
// a flag) and what it does. The option reader takes only the options of the
// running subcommand's table, so help and reader cannot disagree.
struct OptionHelp {
  const char* name;   // "--digits"
  const char* value;  // "N", or nullptr
  const char* help;
};
// A subcommand: its name, what runs it (argv after the name), its forms
// (lines of operands after "quorva NAME ", options included), what it does
// (one line), and its options.
struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* forms;
  const char* summary;
  std::span<const OptionHelp> options;
  const char* notes;  // lines after the options; nullptr for none
};
std::span<const Subcommand> Subcommands();
// What --help prints: every subcommand's forms and summary.
std::string UsageText();
// What NAME --help prints: that subcommand's forms and options.
std::string SubcommandHelp(const Subcommand& subcommand);
// The subcommand named name, spelt exactly; nullptr for none.
const Subcommand* FindSubcommand(std::string_view name);

}  // namespace cli
