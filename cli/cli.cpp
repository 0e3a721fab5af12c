// The dispatcher and what every subcommand shares: messages, escapes,
// opening a database, reading values and record numbers.
#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "engine/record_builder.h"
#include "platform/core/escape.h"
#include "platform/core/filesystem.h"
#include "values/values.h"

namespace cli {
namespace {

// What FILTER stands for in the forms of dump and counts; a macro, so that
// the texts below are joined at compile time.
#define QUORVA_FILTER_FORM "--match TEXT [--field NAME] [--case] [--begin] [--word] [--exact]"

// Turns a command line into one run of a subcommand and holds the tools the subcommands share.
// IsSubcommand tells whether the arguments belong here; Main then settles help, version and
// misplaced words, finds the row in kTable and calls its function with the arguments after the
// name. ReadOptions moves the operands to the front of argv, so it has to run before a subcommand
// reads them by position. g_command is shared state: message prefixes, -h and the list of allowed
// options depend on it, so Main sets it before the function runs. Most helpers report a problem
// themselves and return a status to pass on.
constexpr char kUsageHead[] =
    "Usage: quorva [--no-mouse] [--dpi N] [DOCUMENTS]\n"
    "                                     the interactive program on a documents folder\n"
    "                                     (default: QUORVA_DOCUMENTS, else XDG_DOCUMENTS_DIR\n"
    "                                     from user-dirs.dirs, else ~/Documents); --no-mouse\n"
    "                                     leaves the mouse to the terminal, --dpi N sets the\n"
    "                                     dots per inch (default: QUORVA_DPI, else 96)\n";

// UsageText puts the forms from kTable between the head and this tail, so a new subcommand needs
// no edit here. The exit statuses named here have to stay in step with the codes the functions
// return.
constexpr char kUsageTail[] =
    "       quorva --help | -V | --version\n"
    "\n"
    "Options stand anywhere before '--', which ends them: --name VALUE or\n"
    "--name=VALUE. An argument that starts with one '-' (as -12.5) is no option.\n"
    "quorva SUBCOMMAND --help (or -h) prints that subcommand's options.\n"
    "Values: a number as -12.5 (a '-', digits, at most one '.'; also 1.5e+07, inf,\n"
    "nan); TRUE/FALSE as TRUE, FALSE, 1 or 0; DATE as YYYY-MM-DD; TIME as HH:MM;\n"
    "DATE/TIME as YYYY-MM-DD HH:MM[:SS].\n"
    "Exit status: 0 done, 1 usage error, file that cannot be opened or value\n"
    "refused, 2 not a Quorva database (find: 0 a match, 1 none, 2 an error).\n"
    "FILTER (dump, counts) is --match TEXT [--field NAME] [--case] [--begin]\n"
    "[--word] [--exact]: the records Find would stop in, as find finds TEXT;\n"
    "with --exact, those whose field NAME shows exactly TEXT.\n"
    "See quorva(1) for more.\n";

// The notes of add's help. The same rules stand in kUsageTail, so a change to the accepted values
// has to be made in both.
constexpr char kValues[] =
    "Values: a number as -12.5 (a '-', digits, at most one '.'; also 1.5e+07, inf,\n"
    "nan); TRUE/FALSE as TRUE, FALSE, 1 or 0; DATE as YYYY-MM-DD; TIME as HH:MM;\n"
    "DATE/TIME as YYYY-MM-DD HH:MM[:SS]. Values that start with '--' go after '--'.\n";

constexpr OptionHelp kJsonOnly[] = {{"--json", nullptr, "JSON instead of TAB-separated text"}};
// The filter's options, which dump and counts share.
constexpr OptionHelp kMatchOptions[] = {
    {"--match", "TEXT", "only the records Find would stop in (as find finds TEXT)"},
    {"--field", "NAME", "with --match: that field only (default: every field)"},
    {"--case", nullptr, "with --match: letter case counts"},
    {"--begin", nullptr, "with --match: the field begins with TEXT"},
    {"--word", nullptr, "with --match: whole words only"},
    {"--exact", nullptr, "with --match and --field: the field's whole text is TEXT (\"\" an empty value)"},
};

// Joins two option lists at compile time, the subcommand's own first, so that the shared filter
// options are written once. The sizes come from the arguments: dump's 2 and the filter's 6 give 8
// entries. The results are kept in named constants because kTable refers to their entries.
template <size_t N, size_t M>
constexpr std::array<OptionHelp, N + M> Joined(const OptionHelp (&a)[N], const OptionHelp (&b)[M]) {
  std::array<OptionHelp, N + M> all{};
  for (size_t i = 0; i < N; ++i) all[i] = a[i];
  for (size_t i = 0; i < M; ++i) all[N + i] = b[i];
  return all;
}

// An option has to stand both in its help list and in the list the subcommand hands to
// ReadOptions; one missing from either is refused as unknown.
constexpr OptionHelp kDumpOwnOptions[] = {
    {"--digits", "N", "decimal digits of numbers, 0 to 9 (default 2)"},
    {"--json", nullptr, "JSON Lines: one object per record, values typed"},
};
constexpr auto kDumpOptions = Joined(kDumpOwnOptions, kMatchOptions);
constexpr OptionHelp kCountsOwnOptions[] = {
    {"--digits", "N", "decimal digits of numbers as counted, 0 to 9 (default 2)"},
    {"--json", nullptr, "JSON Lines: one object per value, \"value\" and \"count\""},
};
constexpr auto kCountsOptions = Joined(kCountsOwnOptions, kMatchOptions);
constexpr OptionHelp kCreateOptions[] = {
    {"--force", nullptr, "replace FILE when it exists"},
    {"--like", "OLD", "the fields of the database OLD, as OLD stores them"},
};
constexpr OptionHelp kExportOptions[] = {
    {"--format", "FORMAT", "csv (the default), tsv, jsonl or sqlite"},
    {"--output", "OUT", "write OUT (replaced once complete) instead of standard output"},
    {"--force", nullptr, "with --format sqlite: replace OUT's table of that name"},
};
constexpr OptionHelp kImportOptions[] = {
    {"--format", "FORMAT", "csv, tsv or jsonl, as export writes them (default: tsv for a name ending in .tsv, jsonl for .jsonl, else csv)"},
    {"--no-header", nullptr, "a CSV or TSV without a header row: its columns are the fields in order"},
    {"--table", "T", "the table of SOURCE.db to read (default: its only table)"},
};
constexpr OptionHelp kFindOptions[] = {
    {"--field", "NAME", "search that field only (default: every field)"},
    {"--case", nullptr, "letter case counts"},
    {"--begin", nullptr, "the field begins with TEXT"},
    {"--word", nullptr, "whole words only"},
    {"--digits", "N", "decimal digits of numbers as searched, 0 to 9 (default 2)"},
    {"--json", nullptr, "JSON Lines: one object per field found"},
};
constexpr OptionHelp kStatsOptions[] = {
    {"--digits", "N", "decimal digits, 0 to 9 (default 2)"},
    {"--json", nullptr, "JSON: the four numbers in full"},
};
constexpr OptionHelp kSqlOptions[] = {
    {"--write", nullptr, "allow one INSERT, UPDATE or DELETE; the count of records changed goes to stderr"},
    {"--csv", nullptr, "the result as CSV (RFC 4180)"},
    {"--json", nullptr, "the result as JSON Lines"},
};

// Every subcommand in the order --help lists it; the dispatcher, --help, each
// subcommand's help and option reader, and the completion's list follow this
// table.
const Subcommand kTable[] = {
    {"info", Info, "[--json] FILE", "header and fields, TAB-separated", kJsonOnly, nullptr},
    {"dump", Dump, "[--digits N] [--json] [FILTER] FILE",
     "every record's display texts, TAB-separated (with a FILTER, the records it keeps)", kDumpOptions,
     "Inside a value \\\\, \\t, \\r and \\n stand for backslash, TAB, CR and LF.\n" "FILTER: " QUORVA_FILTER_FORM "\n"},
    {"create", Create, "[--force] FILE NAME:TYPE...\n[--force] --like OLD FILE",
     "a new empty database (FILE ends in .pdb; its name is the database's)", kCreateOptions,
     "TYPE: TEXT, NUMBER (or DOUBLE), TRUE/FALSE (or BOOLEAN), DATE, TIME,\n"
     "DATE/TIME (or TIMESTAMP); whole numbers LONG, ULONG, SMALLINT, USHORT, BYTE;\n"
     "FLOAT; CHAR; NUMERIC(SIZE,SCALE) as NUMERIC(8,2).\n"},
    {"add", Add, "FILE VALUE...", "append a record, one value per field", {}, kValues},
    {"set", Set, "FILE N VALUE...\nFILE N FIELD=VALUE...",
     "change record N (counted from 1): every value, or only the fields named", {},
     "With FIELD=VALUE only the fields named change (a name in any letter case);\n"
     "the others keep their stored values.\n"},
    {"delete", Delete, "FILE N", "delete record N (counted from 1)", {}, nullptr},
    {"export", Export, "[--format csv|tsv|jsonl|sqlite] [--output OUT] [--force] FILE",
     "every record as CSV (RFC 4180, a header row), TSV, JSON Lines or an SQLite table", kExportOptions, nullptr},
    {"import", Import, "[--format csv|tsv|jsonl] [--no-header] FILE INPUT\nFILE SOURCE.db [--table T]",
     "append every row of INPUT (- reads standard input) or of an SQLite table; all rows or none",
     kImportOptions, "Columns are matched to fields by name, in any letter case.\n"},
    {"list", List, "[--json] [FOLDER]", "the databases below FOLDER (default: the documents folder), name TAB path",
     kJsonOnly, nullptr},
    {"find", Find, "[--field NAME] [--case] [--begin] [--word] [--digits N] [--json] FILE|FOLDER TEXT",
     "every field Find stops at: record number TAB field TAB text (after the path for a FOLDER)", kFindOptions,
     "Exit status: 0 something matched, 1 nothing did, 2 an error.\n"},
    {"stats", Stats, "[--digits N] [--json] FILE FIELD", "maximum, minimum, sum and average of a field of numbers",
     kStatsOptions, nullptr},
    {"counts", Counts, "[--digits N] [--json] [FILTER] FILE FIELD",
     "each display text of FIELD and how many records have it, value TAB count, most frequent first",
     kCountsOptions,
     "Equal counts keep the file's order; an empty value prints as an empty field.\n"
     "With a FILTER only the records it keeps are counted.\n" "FILTER: " QUORVA_FILTER_FORM "\n"},
    {"sql", Sql, "[--write] [--csv|--json] [FOLDER] STATEMENT",
     "one SQL statement over every database below FOLDER, one table each", kSqlOptions,
     "Without --write only a query runs. The same tables in any SQLite:\n"
     ".load PREFIX/lib/quorva/libquorva, then CREATE VIRTUAL TABLE t USING pdb('FILE').\n"},
};

// Serves IsSubcommand; Main compares with the same four words itself, so a new one has to be added
// in both places.
bool IsProgramOption(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--version") == 0 ||
         std::strcmp(arg, "-V") == 0;
}

// The lines of text, each after lead (the first) or indent (the rest).
void AppendLines(std::string& out, std::string_view text, const std::string& lead, const std::string& indent) {
  bool first = true;
  // A newline at the very end starts no further line: "a\nb" and "a\nb\n" both give two lines, and
  // empty text gives none.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    out.append(first ? lead : indent).append(text.substr(0, end)).append("\n");
    first = false;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

// "quorva: " and, once one runs, "SUBCOMMAND: ".
std::string Prefix() { return g_command.empty() ? "quorva: " : "quorva: " + g_command + ": "; }

}  // namespace

// The span refers to the static table, so it stays valid for the whole run.
std::span<const Subcommand> Subcommands() { return kTable; }

// The name must match in full and in letter case. An empty name finds nothing, which ReadOptions
// relies on while no subcommand runs.
const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& s : kTable) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// Builds the whole help text from kTable: the forms on the left, the summary from column 37 on,
// wrapped so that lines of it end by column 80 unless a single word is too long.
std::string UsageText() {
  constexpr size_t kColumn = 37, kWidth = 80;
  std::string text = kUsageHead;
  for (const Subcommand& s : kTable) {
    const std::string lead = "       quorva " + std::string(s.name) + " ";
    AppendLines(text, s.forms, lead, lead);
    // The summary beside a short form, else below it; wrapped at the width.
    text.pop_back();
    // The newline after the last form has just been taken off, so rfind finds the start of that
    // form's line and the result is its width. For info it is 32, and 5 blanks fill it up to
    // column 37.
    size_t line = text.size() - text.rfind('\n') - 1;
    // A form of up to 35 columns keeps the summary beside it with at least two blanks between;
    // from 36 on the summary starts on a line of its own.
    if (line + 1 < kColumn) {
      text.append(kColumn - line, ' ');
    } else {
      text.append("\n").append(kColumn, ' ');
    }
    line = kColumn;
    bool first = true;
    for (std::string_view rest = s.summary; !rest.empty();) {
      const size_t blank = rest.find(' ');
      const std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      // The blank before the word counts too: at column 75 a word of 4 letters ends at 80 and
      // stays, one of 5 moves down. The first word is placed untested, since breaking before it
      // would only leave an empty line.
      if (!first && line + 1 + word.size() > kWidth) {
        text.append("\n").append(kColumn, ' ');
        line = kColumn;
      } else if (!first) {
        text += ' ';
        ++line;
      }
      text += word;
      line += word.size();
      first = false;
    }
    text += '\n';
  }
  return text + kUsageTail;
}

// Builds one subcommand's help from its row in kTable: every form, the summary as a sentence, the
// options in two columns, then the notes if there are any.
std::string SubcommandHelp(const Subcommand& s) {
  const std::string name = s.name;
  std::string text;
  AppendLines(text, s.forms, "Usage: quorva " + name + " ", "       quorva " + name + " ");
  std::string summary = s.summary;
  // toupper is undefined for negative values other than EOF, which a plain char can have, hence
  // the cast to unsigned char.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  text += summary + ".\n\nOptions:\n";
  std::vector<std::pair<std::string, const char*>> rows;
  for (const OptionHelp& o : s.options) {
    std::string left = o.name;
    if (o.value) left.append(" ").append(o.value);
    rows.push_back({left, o.help});
  }
  // Added by hand because ReadOptions handles help itself, ahead of the option lists.
  rows.push_back({"-h, --help", "print this help"});
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  // The help starts two blanks after the longest left side. For info that is "-h, --help" with 10
  // characters, so "--json" is followed by 6 blanks.
  for (const auto& [left, help] : rows) text += "  " + left + std::string(width + 2 - left.size(), ' ') + help + "\n";
  if (s.notes) text.append("\n").append(s.notes);
  return text + "See quorva(1) for more.\n";
}

// Empty until Main has recognised the subcommand, so that the dispatcher's own errors begin with
// "quorva: " alone.
std::string g_command;

// Every message is escaped once more whole: a name that reached it unescaped
// (a path in a system error, a name SQLite echoes) still cannot steer the
// terminal.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "%s%s\nTry 'quorva --help'.\n", Prefix().c_str(), platform::ForMessage(problem).c_str());
  return kUsage;
}

// Like Usage but without the hint at --help. Callers that need another status, as OpenTable does
// for kNotDatabase, use it for the message and drop the result.
int Fail(const std::string& message) {
  // A message that already carries the program's name is not given the prefix a second time.
  const bool named = message.rfind("quorva: ", 0) == 0;
  std::fprintf(stderr, "%s%s\n", named ? "" : Prefix().c_str(), platform::ForMessage(message).c_str());
  return kUsage;
}

std::string Shown(const CString& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string Shown(const std::string& utf8) { return Shown(CString::FromUtf8(utf8)); }

std::string ShownFile(std::string_view hostName) { return Shown(CString::FromHostName(hostName)); }

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// Control characters are escaped only when the rows go to a terminal; a pipe or a file gets the
// bytes unchanged, so that another program reads the exact text.
bool EmitRows(const std::string& rows) {
  if (!OutputIsTerminal()) return Emit(rows);
  std::string shown;
  AppendControlsEscaped(shown, rows, true);
  return Emit(shown);
}

// True means that stdio took every byte, not that they were written: stdout is buffered, and a
// full disk may show only at the flush. Output therefore has to end with Finish.
bool Emit(const std::string& text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

// The reason comes from errno, so a call placed between the failed write and this one could change
// what the user is told.
int OutputFailed() { return Fail(std::string("cannot write the output: ") + std::strerror(errno)); }

// The flush alone does not prove success: an earlier write may have failed and set the error flag
// while flushing the rest works, so both are tested.
int Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kOk : OutputFailed(); }

// Called after a change that succeeded. A note the database left is still printed through Fail,
// but its status is dropped, because the change stands and the command ends with kOk.
int Done(const CPDBDatabase& db) {
  if (!db.GetChangeNote().empty()) Fail(db.GetChangeNote());
  return kOk;
}

// The database's own note wins, being about this very change; without one the refusal is put down
// to the layout, with the reason added if there is one.
std::string ChangeRefusal(const CPDBDatabase& db) {
  if (!db.GetChangeNote().empty()) return db.GetChangeNote();
  const std::string& why = db.GetLayoutReason();
  return "the layout of " + Shown(db.GetHostPath()) + " does not allow it" + (why.empty() ? "" : ": " + why);
}

int RefusedChange(const CPDBDatabase& db, const std::string& what) {
  // Said alone: the file, not this change, is what the user must look at.
  if (db.WasChangedByAnother()) return Fail(db.GetChangeNote());
  return Fail(what + ": " + ChangeRefusal(db));
}

// Returns kOk with db open, kUsage when the file could not be opened, or kNotDatabase when it
// opened but is damaged or has no schema. The reason has been printed by then, so callers just
// return the status.
int OpenTable(CPDBDatabase& db, const char* file, bool forWriting) {
  CFileException error;
  // A database that another process holds is waited for, a few seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pdb::kChangeWaitMs);
  // The open is tried at least once. Only EBUSY leads to another try, 10 ms later, until the
  // deadline; other errors end the loop at once. The steady clock keeps the wait the same when the
  // system time is changed.
  while (!db.OpenDatabase(CString::FromHostName(file), forWriting ? CFile::modeReadWrite : CFile::modeRead, &error)) {
    if (IsChangedWhileRead(error)) return Fail(error.what());
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      // A reason that does not begin with the path it concerns (a refused
      // state folder) is told as the file's.
      const std::string why = error.what();
      const bool named = why.rfind(std::string(file) + ":", 0) == 0 || why.rfind('/', 0) == 0;
      return Fail("cannot open " + (named ? why : ShownFile(file) + ": " + why));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Damage is tested before the schema, so that a damaged database which also lacks a schema is
  // reported as damaged and not as a foreign file.
  if (!db.GetDamage().empty()) {
    Fail(Shown(std::string(file)) + ": damaged database: " + db.GetDamage());
    return kNotDatabase;
  }
  if (!db.HasSchema()) {
    Fail(ShownFile(file) + ": not a Quorva database");
    return kNotDatabase;
  }
  return kOk;
}

// Accepts digits only, whereas strtol alone would also take leading blanks, a sign or trailing
// text. Nine digits give at most 999999999, which fits even a 32-bit long, so nothing can
// overflow. 0 passes here and is refused by RecordIndex.
std::optional<long> RecordNumber(const char* text) {
  if (!*text || std::strlen(text) > 9) return std::nullopt;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
  }
  return std::strtol(text, nullptr, 10);
}

// Separates options from operands in place: values and flags go to the targets in the option list,
// and the operands move to the front of argv in their order. For "--digits 3 FILE" argc falls from
// 3 to 1 and argv[0] is FILE. Option values point into argv's own strings and are not copied. A
// nonzero result, kHelpShown included, means the caller has to stop.
int ReadOptions(int& argc, char** argv, std::span<const Option> options) {
  const Subcommand* running = FindSubcommand(g_command);
  // The short -h counts only as the first argument; later on a word with a single '-' is an
  // operand and may be a value.
  if (argc >= 1 && std::strcmp(argv[0], "-h") == 0 && running) {
    std::fputs(SubcommandHelp(*running).c_str(), stdout);
    return kHelpShown;
  }
  int operands = 0;
  int i = 0;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      std::fputs(running ? SubcommandHelp(*running).c_str() : UsageText().c_str(), stdout);
      return kHelpShown;
    }
    // Lets "-", "-12.5" and plain words through as operands. The count of operands never passes i,
    // so the assignment overwrites only entries already read.
    if (arg.size() <= 2 || arg.substr(0, 2) != "--") {
      argv[operands++] = argv[i];
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    // With a subcommand running, the option must also stand in its help list, so none is accepted
    // that the help does not show. Without one this test is skipped.
    bool listed = !running;
    for (const OptionHelp& o : running ? running->options : std::span<const OptionHelp>()) listed |= name == o.name;
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (name == o.name) option = &o;
    }
    if (!option || !listed) return Usage("unknown option '" + Shown(std::string(name)) + "'");
    // No value target means a flag, and "--json=1" is refused. Otherwise the value is the text
    // after '=', which may be empty, or else the next argument whatever it looks like: "--match
    // --" looks for "--" and does not end the options.
    if (!option->value) {
      if (equals != std::string_view::npos) return Usage("option '" + std::string(name) + "' takes no value");
      *option->on = true;
    } else if (equals != std::string_view::npos) {
      *option->value = argv[i] + equals + 1;
    } else if (i + 1 < argc) {
      *option->value = argv[++i];
    } else {
      return Usage("option '" + std::string(name) + "' needs a value");
    }
  }
  while (i < argc) argv[operands++] = argv[i++];
  // The words after "--" have been moved up unread, so "-- --x" yields the operand "--x". Entries
  // of argv from the new argc on are leftovers and must not be used.
  argc = operands;
  return kOk;
}

// Reads exactly one value per field, in field order. The vector has to come in empty, because
// values are appended and then checked as a whole record by field number. After a failure it may
// hold the fields read so far.
int ReadValues(const CPDBDatabase& db, int argc, char** argv, std::vector<FieldValue>* values) {
  if (argc != db.m_nFieldCount) {
    return Usage("the table has " + std::to_string(db.m_nFieldCount) + " fields; " + std::to_string(argc) +
                 (argc == 1 ? " value was given" : " values were given"));
  }
  auto field = [&](WORD f) { return "field " + Shown(db.GetFieldName(f)) + ": "; };
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    // Taken as it stands, a byte that is not UTF-8 would be stored as another character.
    if (!CString::FromUtf8Exact(argv[f])) return Fail(field(f) + "the value is not valid UTF-8");
    std::optional<FieldValue> value = ParseValue(db.GetFieldType(f), argv[f]);
    if (!value) return Fail(field(f) + Expected(db.GetFieldType(f)));
    values->push_back(*value);
  }
  // Runs once every value has parsed, since it looks at the record as a whole; the result is the
  // number of the refused field, or negative when there is none.
  int bad = ValidateRecord(db, *values);
  if (bad >= 0) {
    const auto f = static_cast<WORD>(bad);
    return Fail(field(f) + Refusal(db, f, (*values)[f]));
  }
  return kOk;
}

// Turns the user's number, counted from 1, into an index from 0: with 3 records 1 to 3 become 0 to
// 2, while 0 and 4 are refused. The test has to come before the cast to WORD, which would cut
// 65537 - 1 to 0 and so pick the first record.
std::optional<WORD> RecordIndex(const CPDBDatabase& db, const char* file, long n) {
  if (n < 1 || n > db.GetRecordCount()) {
    Fail("no record " + std::to_string(n) + " (" + ShownFile(file) + " has " + std::to_string(db.GetRecordCount()) + ")");
    return std::nullopt;
  }
  return static_cast<WORD>(n - 1);
}

// A null text means that --digits was not given; digits then keeps the default the caller put
// there.
int ReadDigits(const char* text, int* digits) {
  if (!text) return kOk;
  if (std::strlen(text) != 1 || text[0] < '0' || text[0] > '9') return Usage("--digits takes a number from 0 to 9");
  *digits = text[0] - '0';
  return kOk;
}

// The exact name is looked for in all fields before letter case is ignored, so a file with both
// "Name" and "NAME" still gives access to each. If only the second pass matches, the first such
// field is taken.
std::optional<WORD> FieldNamed(const CPDBDatabase& db, const char* name) {
  const CString wanted = CString::FromUtf8(name);
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (db.GetFieldName(f) == wanted) return f;
  }
  // create refuses names that differ only in case: any case finds the field.
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (db.GetFieldName(f).CompareNoCase(wanted) == 0) return f;
  }
  return std::nullopt;
}

// Writes and flushes in one step and gives the command's exit status, for output that is complete
// in memory.
int WriteOut(const std::string& out) { return Emit(out) ? Finish() : OutputFailed(); }

namespace {

// The first argument after the interactive program's own options.
int FirstWord(int argc, char** argv) {
  // Begins after the program name. "--dpi" takes the next argument with it, so "quorva --dpi 120
  // find" gives 3. When "--dpi" comes last the result lies beyond argc, so callers compare it with
  // argc before reading argv.
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i];
    if (arg == "--no-mouse" || arg.rfind("--dpi=", 0) == 0) {
      ++i;
    } else if (arg == "--dpi") {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

// Edits from a to b, letter case ignored.
size_t Distance(std::string_view a, std::string_view b) {
  // Levenshtein distance with a single row: after round i, row[j] is the number of edits from the
  // first i letters of a to the first j of b. diagonal keeps the previous round's row[j - 1],
  // which has already been overwritten. Only a is lowered, so b has to be in lower case, as
  // kTable's names are.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == b[j - 1];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The subcommand a mistyped word most likely meant; nullptr when none is near.
const Subcommand* Nearest(std::string_view word) {
  const Subcommand* best = nullptr;
  // Starting at 3 with a strict comparison admits at most 2 edits, and the earlier row wins a tie.
  // Two swapped letters cost 2, so "exprot" still leads to export.
  size_t bestDistance = 3;
  for (const Subcommand& s : kTable) {
    const size_t d = Distance(word, s.name);
    if (d < bestDistance) {
      best = &s;
      bestDistance = d;
    }
  }
  return best;
}

// alone tells that nothing follows the word. Only then could it have been meant as the documents
// folder, and the message says so unless a subcommand is near.
int NotASubcommand(const std::string& word, bool alone) {
  // Built up in steps: g++ 12 warns (-Wrestrict, falsely) on "..." + a temporary here.
  std::string problem = "'";
  problem.append(Shown(word)).append("' is not a subcommand");
  if (const Subcommand* near = Nearest(word)) {
    problem += std::string("; the nearest is '") + near->name + "'";
  } else if (alone) {
    problem += ", nor a folder";
  }
  return Usage(problem);
}

}  // namespace

// True sends the arguments to Main, false to the interactive program. Besides real subcommands,
// Main also gets a subcommand placed after --no-mouse or --dpi and a bare word that names nothing
// on disk, so that a typing error gets a message instead of a screen.
bool IsSubcommand(int argc, char** argv) {
  if (argc < 2) return false;
  if (IsProgramOption(argv[1]) || FindSubcommand(argv[1])) return true;
  const int i = FirstWord(argc, argv);
  if (i >= argc) return false;
  const std::string_view word = argv[i];
  // The screens report their own options, and a path that is no folder.
  if (word.empty() || word[0] == '-' || word.find('/') != std::string_view::npos) return false;
  // Comes before the look at the disk, so a subcommand's name wins over a folder called the same;
  // written as "./list" the folder is reached, because the '/' has already returned false above.
  if (FindSubcommand(word)) return true;
  platform::FileInfo info;
  return platform::FileSystem::Posix().Inspect(argv[i], true, &info) != 0;
}

// Runs one command line and returns the exit status.
int Main(int argc, char** argv) {
  g_command.clear();
  if (argc < 2) return Usage("missing subcommand");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(UsageText().c_str(), stdout);
    return kOk;
  }
  if (command == "--version" || command == "-V") {
    std::puts("quorva 1.0");
    return kOk;
  }
  const int first = FirstWord(argc, argv);
  // Beyond 1 means that options of the interactive program stood before this word.
  if (first > 1 && first < argc) {
    const std::string word = argv[first];
    if (FindSubcommand(word)) {
      // Cutting at '=' names the option without its value: "--dpi=120" is shown as "--dpi".
      return Usage(command.substr(0, command.find('=')) + " is an option of the interactive program; a subcommand comes first: quorva " +
                   word + " ...");
    }
    if (!word.empty() && word[0] != '-') return NotASubcommand(word, first + 1 == argc);
  }
  // A lone "-" is not taken for an option and goes on to be refused as a word that is no
  // subcommand.
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option '" + Shown(command) + "'");
  const Subcommand* subcommand = FindSubcommand(command);
  if (!subcommand) return NotASubcommand(command, argc == 2);
  g_command = command;
  try {
    // Stands inside the try so that a CFileException from it is reported like one from the
    // subcommand, and before the run so that the subcommand opens its files only afterwards.
    RecoverInterruptedRebuild();
    // The program and subcommand names are skipped, so argv[0] is the first argument for the
    // function called here.
    const int status = subcommand->run(argc - 2, argv + 2);
    // kHelpShown makes a subcommand stop after its help just as an error would; only here does it
    // become success.
    return status == kHelpShown ? kOk : status;
  } catch (const CFileException& e) {
    return Fail(e.what());
  }
}

}  // namespace cli
