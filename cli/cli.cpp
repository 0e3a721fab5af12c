#include "cli/cli.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/json.h"
#include "cli/values.h"
#include "engine/new_pdb_generator.h"
#include "engine/pdb_database.h"
#include "engine/rebuild_journal.h"
#include "engine/record_builder.h"
#include "platform/core/device.h"

namespace cli {
namespace {

constexpr char kUsageText[] =
    "Usage: quorva [--no-mouse] [--dpi N] [DOCUMENTS]\n"
    "                                     the interactive program on a documents folder\n"
    "                                     (default: QUORVA_DOCUMENTS, else XDG_DOCUMENTS_DIR\n"
    "                                     from user-dirs.dirs, else ~/Documents); --no-mouse\n"
    "                                     leaves the mouse to the terminal, --dpi N sets the\n"
    "                                     dots per inch (default: QUORVA_DPI, else 96)\n"
    "       quorva info [--json] FILE     header and fields, TAB-separated\n"
    "       quorva dump [--digits N] [--json] FILE\n"
    "                                     every record's display texts, TAB-separated\n"
    "       quorva create [--force] FILE NAME:TYPE...\n"
    "                                     a new empty database; TYPE is TEXT, NUMBER,\n"
    "                                     TRUE/FALSE, DATE, TIME or DATE/TIME\n"
    "       quorva add FILE VALUE...      append a record, one value per field\n"
    "       quorva set FILE N VALUE...    replace record N (counted from 1)\n"
    "       quorva delete FILE N          delete record N (counted from 1)\n"
    "       quorva export [--format csv|tsv|jsonl|sqlite] [--output OUT] [--force] FILE\n"
    "                                     every record as a CSV row (RFC 4180, UTF-8,\n"
    "                                     a header row of field names), TSV, JSON\n"
    "                                     Lines, or a table of the SQLite database OUT\n"
    "                                     (added to it; --force replaces a table of\n"
    "                                     that name)\n"
    "       quorva import [--no-header] FILE CSV\n"
    "                                     append every row of CSV (- reads standard\n"
    "                                     input), all rows or none\n"
    "       quorva import FILE SOURCE.db [--table T]\n"
    "                                     append every row of an SQLite table\n"
    "       quorva list [--json] [FOLDER] the databases below FOLDER (default: the\n"
    "                                     documents folder), name TAB path\n"
    "       quorva find [--field NAME] [--case] [--begin] [--word] [--digits N]\n"
    "                   [--json] FILE|FOLDER TEXT\n"
    "                                     every field Find stops at: record number\n"
    "                                     (from 1) TAB field name TAB its text, after\n"
    "                                     the path for a FOLDER; exit status 1 when\n"
    "                                     nothing matches\n"
    "       quorva stats [--digits N] [--json] FILE FIELD\n"
    "                                     maximum, minimum, sum and average of a\n"
    "                                     field of numbers\n"
    "       quorva sql [--csv|--json] [FOLDER] STATEMENT\n"
    "                                     one SQL query (reading only) over every\n"
    "                                     database below FOLDER, one table each\n"
    "       quorva --help | --version\n"
    "\n"
    "Values: a number as -12.5 (a '-', digits, at most one '.'; also 1.5e+07, inf,\n"
    "nan); TRUE/FALSE as TRUE, FALSE, 1 or 0; DATE as YYYY-MM-DD; TIME as HH:MM;\n"
    "DATE/TIME as YYYY-MM-DD HH:MM[:SS]. --json: JSON (info, stats) or JSON Lines.\n"
    "Exit status: 0 done, 1 usage error, file that cannot be opened or value\n"
    "refused, 2 not a Quorva database.\n"
    "See quorva(1) for more.\n";

const char* const kSubcommands[] = {"info",   "dump", "create", "add",   "set",    "delete", "export",
                                    "import", "list", "find",   "stats", "sql",    "--help", "-h",     "--version"};

// "quorva: " and, once one runs, "SUBCOMMAND: ".
std::string Prefix() { return g_command.empty() ? "quorva: " : "quorva: " + g_command + ": "; }

}  // namespace

std::string g_command;

int Usage(const std::string& problem) {
  std::fprintf(stderr, "%s%s\nTry 'quorva --help'.\n", Prefix().c_str(), problem.c_str());
  return kUsage;
}

int Fail(const std::string& message) {
  const bool named = message.rfind("quorva: ", 0) == 0;
  std::fprintf(stderr, "%s%s\n", named ? "" : Prefix().c_str(), message.c_str());
  return kUsage;
}

std::string Shown(const CString& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string Shown(const std::string& utf8) { return Shown(CString::FromUtf8(utf8)); }

namespace {

// Writes to standard output; false (with errno set) when not all of it went out.
bool Emit(const std::string& text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

int OutputFailed() { return Fail(std::string("cannot write the output: ") + std::strerror(errno)); }

// The whole output is out, or the command fails.
int Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kOk : OutputFailed(); }

// A change reported done may still have something to say.
int Done(const CPDBDatabase& db) {
  if (!db.GetChangeNote().empty()) Fail(db.GetChangeNote());
  return kOk;
}

}  // namespace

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
      return Fail(std::string("cannot open ") + error.what());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!db.GetDamage().empty()) {
    Fail(Shown(std::string(file)) + ": damaged database: " + db.GetDamage());
    return kNotDatabase;
  }
  if (!db.HasSchema()) {
    Fail(std::string(file) + ": not a Quorva database");
    return kNotDatabase;
  }
  return kOk;
}

namespace {

// 1-based record number to index; nullopt for anything but digits.
std::optional<long> RecordNumber(const char* text) {
  if (!*text || std::strlen(text) > 9) return std::nullopt;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
  }
  return std::strtol(text, nullptr, 10);
}

}  // namespace

bool TakeFlag(int& argc, char** argv, const char* flag) {
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    return true;
  }
  return false;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned byte) {
  out += "\\x";
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

// Bytes AppendEscapedUtf8 writes as they are (0xC2 may start a C1 control).
bool Plain(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b != '\\' && b != 0x7F && b != 0xC2;
}

}  // namespace

void AppendEscapedUtf8(std::string& out, std::string_view utf8) {
  // Control characters never reach the terminal as they are.
  for (size_t i = 0; i < utf8.size();) {
    size_t end = i;
    while (end < utf8.size() && Plain(utf8[end])) ++end;
    out.append(utf8, i, end - i);
    if (end == utf8.size()) return;
    const auto c = static_cast<unsigned char>(utf8[end]);
    i = end + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0xC2: {
        // A C1 control character (U+009B is CSI to many terminals): shown as
        // its code point's byte.
        const auto next = i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0;
        if (next >= 0x80 && next <= 0x9F) {
          AppendHexByte(out, next);
          ++i;
        } else {
          out += static_cast<char>(c);
        }
        break;
      }
      default: AppendHexByte(out, c);
    }
  }
}

void AppendEscaped(std::string& out, const CString& value) {
  const std::u16string& s = value.str();
  for (size_t i = 0; i < s.size();) {
    if (CString::IsHostByte(s[i])) {
      // A host name's byte that is not UTF-8: shown as the byte.
      AppendHexByte(out, s[i] & 0xFF);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && !CString::IsHostByte(s[end])) ++end;
    AppendEscapedUtf8(out, CString(std::u16string_view(s).substr(i, end - i)).ToUtf8());
    i = end;
  }
}

namespace {

// One JSON document: the header's figures and the fields.
std::string InfoJson(const CPDBDatabase& db, const CString& name) {
  std::string out = "{";
  json::AppendKey(out, "name", true);
  json::AppendString(out, name);
  json::AppendKey(out, "records");
  out += std::to_string(db.GetRecordCount());
  json::AppendKey(out, "appinfo");
  out += std::to_string(db.GetHeader().appInfoID);
  json::AppendKey(out, "fields");
  out += '[';
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    const int type = db.GetFieldType(f) & 0xFF;
    const std::string size = type == PDB_TEXT || type == PDB_NUMERIC
                                 ? std::to_string(db.GetFieldSize(f))
                                 : CDatatypeConversion::GetTypeSizeText(type).ToUtf8();
    out += f ? ",{" : "{";
    json::AppendKey(out, "name", true);
    json::AppendString(out, db.GetFieldName(f));
    json::AppendKey(out, "type");
    json::AppendString(out, CDatatypeConversion::GetTypeName(type));
    json::AppendKey(out, "size");
    out += size.empty() ? "null" : size;
    out += '}';
  }
  out += "]}\n";
  return out;
}

int Info(int argc, char** argv) {
  const bool asJson = TakeFlag(argc, argv, "--json");
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  const PDBHeader& h = db.GetHeader();
  size_t nameLen = strnlen(reinterpret_cast<const char*>(h.name), sizeof h.name);
  CString name = CString::FromLatin1(std::string_view(reinterpret_cast<const char*>(h.name), nameLen));
  if (asJson) return Emit(InfoJson(db, name)) ? Finish() : OutputFailed();
  std::string out = "name\t";
  AppendEscaped(out, name);
  out += "\nrecords\t" + std::to_string(db.GetRecordCount()) + "\nfields\t" + std::to_string(db.m_nFieldCount) +
         "\nappinfo\t" + std::to_string(h.appInfoID) + "\n";
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    // The design view's rule: name and size come from the code's low 8 bits.
    int type = db.GetFieldType(f) & 0xFF;
    CString size = (type == PDB_TEXT || type == PDB_NUMERIC) ? CString::Format("%u", db.GetFieldSize(f))
                                                             : CDatatypeConversion::GetTypeSizeText(type);
    out += "field\t";
    AppendEscaped(out, db.GetFieldName(f));
    out.append("\t").append(CDatatypeConversion::GetTypeName(type).ToUtf8());
    out.append("\t").append(size.ToUtf8()).append("\n");
  }
  if (!Emit(out)) return OutputFailed();
  return Finish();
}

int Dump(int argc, char** argv) {
  const bool asJson = TakeFlag(argc, argv, "--json");
  int digits = 2;
  if (argc >= 1 && std::strcmp(argv[0], "--digits") == 0) {
    if (argc < 2 || std::strlen(argv[1]) != 1 || argv[1][0] < '0' || argv[1][0] > '9') {
      return Usage("--digits takes a number from 0 to 9");
    }
    digits = argv[1][0] - '0';
    argc -= 2;
    argv += 2;
  }
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  CPDBDatabase db;
  db.UseDecimalDigits(&digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  std::string out;
  out.reserve(1 << 16);
  if (asJson) {
    RecordWriter writer(db, RecordWriter::Format::kJsonl);
    for (WORD r = 0; r < db.GetRecordCount(); ++r) {
      writer.AppendRecord(out, db.GetRecordOffset(r));
      if (out.size() > (1 << 16)) {
        if (!Emit(out)) return OutputFailed();
        out.clear();
      }
    }
    return Emit(out) ? Finish() : OutputFailed();
  }
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (f) out += '\t';
    AppendEscaped(out, db.GetFieldName(f));
  }
  out += '\n';
  // Numbers, TRUE/FALSE and times are printable ASCII; texts and dates (in
  // a national form) may hold what needs escaping.
  std::vector<bool> mayNeedEscapes(db.m_nFieldCount);
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    const WORD type = db.GetFieldType(f);
    mayNeedEscapes[f] = type == PDB_TEXT || type == PDB_NUMERIC || type == PDB_DATE || type == PDB_TIMESTAMP;
  }
  const WORD count = db.GetRecordCount();
  std::string text;
  for (WORD r = 0; r < count; ++r) {
    DWORD offset = db.GetRecordOffset(r);
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      if (f) out += '\t';
      // Written straight into out; escaped afterwards, which few values need.
      const size_t start = out.size();
      db.AppendFieldText(offset, f, 2, out);
      if (!mayNeedEscapes[f]) continue;
      size_t first = start;
      while (first < out.size() && Plain(out[first])) ++first;
      if (first < out.size()) {
        text.assign(out, first);
        out.resize(first);
        AppendEscapedUtf8(out, text);
      }
    }
    out += '\n';
    if (out.size() > (1 << 16)) {
      if (!Emit(out)) return OutputFailed();
      out.clear();
    }
  }
  if (!Emit(out)) return OutputFailed();
  return Finish();
}

int Create(int argc, char** argv) {
  bool force = false;
  if (argc >= 1 && std::strcmp(argv[0], "--force") == 0) {
    force = true;
    --argc;
    ++argv;
  }
  if (argc < 1) return Usage("missing FILE");
  if (argc < 2) return Usage("missing NAME:TYPE");
  const std::string file = argv[0];
  std::vector<DesignColumn> columns;
  for (int i = 1; i < argc; ++i) {
    std::string column = argv[i];
    if (!CString::FromUtf8Exact(column)) return Fail("column \"" + Shown(column) + "\" is not valid UTF-8");
    size_t colon = column.rfind(':');
    if (colon == std::string::npos) return Usage("column \"" + Shown(column) + "\" is not NAME:TYPE");
    CString type = CString::FromUtf8(column.substr(colon + 1));
    type.MakeUpper();
    if (!DesignTypeDef(type)) {
      return Usage("unknown type \"" + Shown(column.substr(colon + 1)) +
                   "\" (TEXT, NUMBER, TRUE/FALSE, DATE, TIME, DATE/TIME)");
    }
    CString name = CString::FromUtf8(column.substr(0, colon));
    // find, stats and import pick a field by its name.
    for (const DesignColumn& earlier : columns) {
      if (!name.IsEmpty() && earlier.name.CompareNoCase(name) == 0) {
        return Usage("two fields are named \"" + Shown(name) + "\" (letter case does not count)");
      }
    }
    columns.push_back({name, type});
  }
  SchemaBlockResult schema = BuildSchemaBlock(columns);
  if (!schema.error.IsEmpty()) return Fail(Shown(schema.error));
  if (schema.block.empty()) return Usage("every field is unnamed (NAME:TYPE)");

  platform::FileInfo info;
  if (!force && platform::Device::Current().Fs().Inspect(file, true, &info) == 0) {
    return Fail(file + ": already exists (--force replaces it)");
  }
  std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  if (base.size() > 4 && CString::FromUtf8(base.substr(base.size() - 4)).CompareNoCase(u".pdb") == 0) {
    base.resize(base.size() - 4);
  }
  CNewPDBGenerator generator;
  generator.SetDatabase(CString::FromHostName(base), CString::FromHostName(file));
  // Written beside FILE and renamed over it: any failure leaves FILE as it was.
  if (!generator.CreateDatabase()) return Fail("cannot create " + file + ": " + generator.GetError());
  generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
  generator.Close();
  return kOk;
}

// Reads one value per field from argv into values, or reports the first refusal.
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

// Record number text (from 1) to an index of db, or a message and nullopt.
std::optional<WORD> RecordIndex(const CPDBDatabase& db, const char* file, long n) {
  if (n < 1 || n > db.GetRecordCount()) {
    Fail("no record " + std::to_string(n) + " (" + file + " has " + std::to_string(db.GetRecordCount()) + ")");
    return std::nullopt;
  }
  return static_cast<WORD>(n - 1);
}

int Add(int argc, char** argv) {
  if (argc < 1) return Usage("missing FILE");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::vector<FieldValue> values;
  if (int rc = ReadValues(db, argc - 1, argv + 1, &values)) return rc;
  std::optional<std::vector<BYTE>> record = BuildRecord(db, values);
  if (!record) return Fail("the record would be larger than a record can be (64 KB)");
  if (db.GetRecordCount() > pdb::kMaxRecordsBeforeAppend) return Fail("the table holds as many records as it can");
  if (!db.AppendRecord(record->data(), static_cast<int>(record->size()))) {
    return Fail("the record could not be added: " + ChangeRefusal(db));
  }
  return Done(db);
}

int Set(int argc, char** argv) {
  if (argc < 2) return Usage(argc < 1 ? "missing FILE" : "missing N");
  std::optional<long> n = RecordNumber(argv[1]);
  if (!n) return Usage("N is a record number, counted from 1");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::optional<WORD> r = RecordIndex(db, argv[0], *n);
  if (!r) return kUsage;
  std::vector<FieldValue> values;
  if (int rc = ReadValues(db, argc - 2, argv + 2, &values)) return rc;
  std::optional<std::vector<BYTE>> record = BuildRecord(db, values);
  if (!record) return Fail("the record would be larger than a record can be (64 KB)");
  if (db.ModifyRecord(*r, record->data(), static_cast<int>(record->size())) < 0) {
    return Fail("the record could not be changed: " + ChangeRefusal(db));
  }
  return Done(db);
}

int Delete(int argc, char** argv) {
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing N" : "one FILE and one N");
  std::optional<long> n = RecordNumber(argv[1]);
  if (!n) return Usage("N is a record number, counted from 1");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::optional<WORD> r = RecordIndex(db, argv[0], *n);
  if (!r) return kUsage;
  if (db.DeleteRecord(*r) <= 0) return Fail("the record could not be deleted: " + ChangeRefusal(db));
  return Done(db);
}

}  // namespace

bool IsSubcommand(int argc, char** argv) {
  if (argc < 2) return false;
  for (const char* name : kSubcommands) {
    if (std::strcmp(argv[1], name) == 0) return true;
  }
  return false;
}

int Main(int argc, char** argv) {
  g_command.clear();
  if (argc < 2) return Usage("missing subcommand");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (command == "--version") {
    std::puts("quorva 1.0");
    return kOk;
  }
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option \"" + Shown(command) + "\"");
  if (!IsSubcommand(argc, argv)) return Usage("unknown subcommand \"" + Shown(command) + "\"");
  g_command = command;
  try {
    RecoverInterruptedRebuild();
    int rest = argc - 2;
    char** args = argv + 2;
    if (command == "info") return Info(rest, args);
    if (command == "dump") return Dump(rest, args);
    if (command == "create") return Create(rest, args);
    if (command == "add") return Add(rest, args);
    if (command == "set") return Set(rest, args);
    if (command == "delete") return Delete(rest, args);
    if (command == "export") return Export(rest, args);
    if (command == "import") return Import(rest, args);
    if (command == "list") return List(rest, args);
    if (command == "find") return Find(rest, args);
    if (command == "stats") return Stats(rest, args);
    if (command == "sql") return Sql(rest, args);
  } catch (const CFileException& e) {
    return Fail(e.what());
  }
  return kUsage;  // not reached: every subcommand is named above
}

}  // namespace cli
