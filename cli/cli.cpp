// The dispatcher and what every subcommand shares: messages, escapes,
// opening a database, reading values and record numbers.
#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "engine/record_builder.h"
#include "platform/core/escape.h"
#include "values/values.h"

namespace cli {
namespace {

constexpr char kUsageHead[] =
    "Usage: quorva [--no-mouse] [--dpi N] [DOCUMENTS]\n"
    "                                     the interactive program on a documents folder\n"
    "                                     (default: QUORVA_DOCUMENTS, else XDG_DOCUMENTS_DIR\n"
    "                                     from user-dirs.dirs, else ~/Documents); --no-mouse\n"
    "                                     leaves the mouse to the terminal, --dpi N sets the\n"
    "                                     dots per inch (default: QUORVA_DPI, else 96)\n";

constexpr char kUsageTail[] =
    "       quorva --help | --version\n"
    "\n"
    "Options stand anywhere before '--', which ends them: --name VALUE or\n"
    "--name=VALUE. An argument that starts with one '-' (as -12.5) is no option.\n"
    "SUBCOMMAND --help prints this.\n"
    "Values: a number as -12.5 (a '-', digits, at most one '.'; also 1.5e+07, inf,\n"
    "nan); TRUE/FALSE as TRUE, FALSE, 1 or 0; DATE as YYYY-MM-DD; TIME as HH:MM;\n"
    "DATE/TIME as YYYY-MM-DD HH:MM[:SS]. --json: JSON (info, stats) or JSON Lines.\n"
    "Exit status: 0 done, 1 usage error, file that cannot be opened or value\n"
    "refused, 2 not a Quorva database.\n"
    "See quorva(1) for more.\n";

// Every subcommand in the order --help lists it; the dispatcher, --help and
// the completion's list all follow this table.
const Subcommand kTable[] = {
    {"info", Info, "[--json] FILE     header and fields, TAB-separated\n"},
    {"dump", Dump,
     "[--digits N] [--json] FILE\n"
     "                                     every record's display texts, TAB-separated\n"},
    {"create", Create,
     "[--force] FILE NAME:TYPE...\n"
     "                                     a new empty database (FILE ends in .pdb);\n"
     "                                     TYPE is TEXT, NUMBER (or DOUBLE), TRUE/FALSE\n"
     "                                     (or BOOLEAN), DATE, TIME, DATE/TIME (or\n"
     "                                     TIMESTAMP)\n"
     "       quorva create [--force] --like OLD FILE\n"
     "                                     a new empty database with OLD's fields\n"},
    {"add", Add, "FILE VALUE...      append a record, one value per field\n"},
    {"set", Set, "FILE N VALUE...    replace record N (counted from 1)\n"},
    {"delete", Delete, "FILE N          delete record N (counted from 1)\n"},
    {"export", Export,
     "[--format csv|tsv|jsonl|sqlite] [--output OUT] [--force] FILE\n"
     "                                     every record as a CSV row (RFC 4180, UTF-8,\n"
     "                                     a header row of field names), TSV, JSON\n"
     "                                     Lines, or a table of the SQLite database OUT\n"
     "                                     (added to it; --force replaces a table of\n"
     "                                     that name)\n"},
    {"import", Import,
     "[--no-header] FILE CSV\n"
     "                                     append every row of CSV (- reads standard\n"
     "                                     input), all rows or none\n"
     "       quorva import FILE SOURCE.db [--table T]\n"
     "                                     append every row of an SQLite table\n"},
    {"list", List,
     "[--json] [FOLDER] the databases below FOLDER (default: the\n"
     "                                     documents folder), name TAB path\n"},
    {"find", Find,
     "[--field NAME] [--case] [--begin] [--word] [--digits N]\n"
     "                   [--json] FILE|FOLDER TEXT\n"
     "                                     every field Find stops at: record number\n"
     "                                     (from 1) TAB field name TAB its text, after\n"
     "                                     the path for a FOLDER; exit status 1 when\n"
     "                                     nothing matches\n"},
    {"stats", Stats,
     "[--digits N] [--json] FILE FIELD\n"
     "                                     maximum, minimum, sum and average of a\n"
     "                                     field of numbers\n"},
    {"sql", Sql,
     "[--write] [--csv|--json] [FOLDER] STATEMENT\n"
     "                                     one SQL statement over every database\n"
     "                                     below FOLDER, one table each: a query, or\n"
     "                                     with --write one INSERT, UPDATE or DELETE\n"
     "                                     (quorva sql --write . \"DELETE FROM Books\n"
     "                                     WHERE Read = 0\"); the same tables in any\n"
     "                                     SQLite: .load PREFIX/lib/quorva/libquorva\n"},
};

const Subcommand* Named(const char* name) {
  for (const Subcommand& s : kTable) {
    if (std::strcmp(s.name, name) == 0) return &s;
  }
  return nullptr;
}

bool IsProgramOption(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--version") == 0;
}

// "quorva: " and, once one runs, "SUBCOMMAND: ".
std::string Prefix() { return g_command.empty() ? "quorva: " : "quorva: " + g_command + ": "; }

}  // namespace

std::span<const Subcommand> Subcommands() { return kTable; }

std::string UsageText() {
  std::string text = kUsageHead;
  for (const Subcommand& s : kTable) text.append("       quorva ").append(s.name).append(" ").append(s.usage);
  return text + kUsageTail;
}

std::string g_command;

// Every message is escaped once more whole: a name that reached it unescaped
// (a path in a system error, a name SQLite echoes) still cannot steer the
// terminal.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "%s%s\nTry 'quorva --help'.\n", Prefix().c_str(), platform::ForMessage(problem).c_str());
  return kUsage;
}

int Fail(const std::string& message) {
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

bool EmitRows(const std::string& rows) {
  if (!OutputIsTerminal()) return Emit(rows);
  std::string shown;
  AppendControlsEscaped(shown, rows, true);
  return Emit(shown);
}

bool Emit(const std::string& text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

int OutputFailed() { return Fail(std::string("cannot write the output: ") + std::strerror(errno)); }

int Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kOk : OutputFailed(); }

int Done(const CPDBDatabase& db) {
  if (!db.GetChangeNote().empty()) Fail(db.GetChangeNote());
  return kOk;
}

std::string ChangeRefusal(const CPDBDatabase& db) {
  if (!db.GetChangeNote().empty()) return db.GetChangeNote();
  const std::string& why = db.GetLayoutReason();
  return "the layout of " + Shown(db.GetHostPath()) + " does not allow it" + (why.empty() ? "" : ": " + why);
}

int OpenTable(CPDBDatabase& db, const char* file, bool forWriting) {
  CFileException error;
  // A database that another process holds is waited for, a few seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pdb::kChangeWaitMs);
  while (!db.OpenDatabase(CString::FromHostName(file), forWriting ? CFile::modeReadWrite : CFile::modeRead, &error)) {
    if (error.m_lOsError != EBUSY || std::chrono::steady_clock::now() >= deadline) {
      // A reason that does not begin with the path it concerns (a refused
      // state folder) is told as the file's.
      const std::string why = error.what();
      const bool named = why.rfind(std::string(file) + ":", 0) == 0 || why.rfind('/', 0) == 0;
      return Fail("cannot open " + (named ? why : ShownFile(file) + ": " + why));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

std::optional<long> RecordNumber(const char* text) {
  if (!*text || std::strlen(text) > 9) return std::nullopt;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
  }
  return std::strtol(text, nullptr, 10);
}

int ReadOptions(int& argc, char** argv, std::initializer_list<Option> options) {
  int operands = 0;
  int i = 0;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      std::fputs(UsageText().c_str(), stdout);
      return kHelpShown;
    }
    if (arg.size() <= 2 || arg.substr(0, 2) != "--") {
      argv[operands++] = argv[i];
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (name == o.name) option = &o;
    }
    if (!option) return Usage("unknown option '" + Shown(std::string(name)) + "'");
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
  argc = operands;
  return kOk;
}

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
  int bad = ValidateRecord(db, *values);
  if (bad >= 0) {
    const auto f = static_cast<WORD>(bad);
    return Fail(field(f) + Refusal(db, f, (*values)[f]));
  }
  return kOk;
}

std::optional<WORD> RecordIndex(const CPDBDatabase& db, const char* file, long n) {
  if (n < 1 || n > db.GetRecordCount()) {
    Fail("no record " + std::to_string(n) + " (" + ShownFile(file) + " has " + std::to_string(db.GetRecordCount()) + ")");
    return std::nullopt;
  }
  return static_cast<WORD>(n - 1);
}

int ReadDigits(const char* text, int* digits) {
  if (!text) return kOk;
  if (std::strlen(text) != 1 || text[0] < '0' || text[0] > '9') return Usage("--digits takes a number from 0 to 9");
  *digits = text[0] - '0';
  return kOk;
}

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

int WriteOut(const std::string& out) { return Emit(out) ? Finish() : OutputFailed(); }

bool IsSubcommand(int argc, char** argv) { return argc >= 2 && (IsProgramOption(argv[1]) || Named(argv[1])); }

int Main(int argc, char** argv) {
  g_command.clear();
  if (argc < 2) return Usage("missing subcommand");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(UsageText().c_str(), stdout);
    return kOk;
  }
  if (command == "--version") {
    std::puts("quorva 1.0");
    return kOk;
  }
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option '" + Shown(command) + "'");
  const Subcommand* subcommand = Named(argv[1]);
  if (!subcommand) return Usage("unknown subcommand \"" + Shown(command) + "\"");
  g_command = command;
  try {
    RecoverInterruptedRebuild();
    const int status = subcommand->run(argc - 2, argv + 2);
    return status == kHelpShown ? kOk : status;
  } catch (const CFileException& e) {
    return Fail(e.what());
  }
}

}  // namespace cli
