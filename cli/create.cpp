// quorva create: a new empty database, of fields named on the line or of
// another database's fields.
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/new_pdb_generator.h"
#include "engine/pdb_format.h"
#include "platform/core/device.h"
#include "values/values.h"

namespace cli {
namespace {

constexpr char kTypes[] =
    "TEXT, NUMBER or DOUBLE, TRUE/FALSE or BOOLEAN, DATE, TIME, DATE/TIME or TIMESTAMP, LONG, ULONG, SMALLINT, "
    "USHORT, BYTE, FLOAT, CHAR, NUMERIC(SIZE,SCALE)";

// The types beyond the design view's, each with the size its values take.
constexpr struct {
  const char16_t* name;
  PDBFieldDef def;
} kStoredTypes[] = {
    {u"LONG", {PDB_LONG, 4, 0}},   {u"ULONG", {PDB_ULONG, 4, 0}}, {u"SMALLINT", {PDB_SMALLINT, 2, 0}},
    {u"USHORT", {PDB_USHORT, 2, 0}}, {u"BYTE", {PDB_BYTE, 1, 0}}, {u"FLOAT", {PDB_FLOAT, 4, 0}},
    {u"CHAR", {PDB_CHAR, 1, 0}},
};

// A number of 1 to 5 digits, nothing else.
std::optional<WORD> SmallNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long n = std::stol(text);
  return n <= 0xFFFF ? std::optional<WORD>(static_cast<WORD>(n)) : std::nullopt;
}

// A column of a type name: a design name, or the catalogue name that info
// prints for a type (any letter case), NUMERIC(SIZE,SCALE) among them;
// false for any other. why: what is wrong with a size or scale.
bool TypeOf(const std::string& typed, DesignColumn& column, std::string& why) {
  CString type = CString::FromUtf8(typed);
  type.MakeUpper();
  if (type == u"DOUBLE") type = u"NUMBER";
  if (type == u"BOOLEAN") type = u"TRUE/FALSE";
  if (type == u"TIMESTAMP") type = u"DATE/TIME";
  if (DesignTypeDef(type)) {
    column.designType = type;
    return true;
  }
  for (const auto& t : kStoredTypes) {
    if (type == t.name) {
      column.stored = t.def;
      return true;
    }
  }
  const std::string upper = type.ToUtf8();
  if (upper.rfind("NUMERIC(", 0) != 0 || upper.back() != ')') return false;
  const std::string inside = upper.substr(8, upper.size() - 9);
  const size_t comma = inside.find(',');
  const std::optional<WORD> size = SmallNumber(inside.substr(0, comma));
  const std::optional<WORD> scale = comma == std::string::npos ? WORD{0} : SmallNumber(inside.substr(comma + 1));
  if (!size || !scale || *size < 1 || *size > 32765 || *scale >= *size) {
    why = "NUMERIC(SIZE,SCALE) takes a SIZE of 1 to 32765 and a SCALE below it, as NUMERIC(8,2)";
    return false;
  }
  column.stored = PDBFieldDef{PDB_NUMERIC, *size, *scale};
  return true;
}

// NAME:TYPE words into columns; kOk, or the exit code after a message.
int ReadColumns(int count, char** words, std::vector<DesignColumn>* columns) {
  for (int i = 0; i < count; ++i) {
    std::string column = words[i];
    if (!CString::FromUtf8Exact(column)) return Fail("column \"" + Shown(column) + "\" is not valid UTF-8");
    size_t colon = column.rfind(':');
    if (colon == std::string::npos) return Usage("column \"" + Shown(column) + "\" is not NAME:TYPE");
    DesignColumn made{CString::FromUtf8(column.substr(0, colon)), CString()};
    std::string why;
    if (!TypeOf(column.substr(colon + 1), made, why)) {
      if (!why.empty()) return Usage("column \"" + Shown(column) + "\": " + why);
      return Usage("unknown type \"" + Shown(column.substr(colon + 1)) + "\" (" + kTypes + ")");
    }
    columns->push_back(made);
  }
  return kOk;
}

// OLD's fields as it stores them, types the design view cannot make included.
int CopyColumns(const char* old, std::vector<DesignColumn>* columns) {
  CPDBDatabase db;
  if (int rc = OpenTable(db, old, false)) return rc;
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (db.GetFieldName(f).IsEmpty()) {
      return Fail(ShownFile(old) + ": field " + std::to_string(f + 1) + " has no name, and a new table names every field");
    }
    columns->push_back({db.GetFieldName(f), CString(),
                        PDBFieldDef{db.GetFieldType(f), db.GetFieldSize(f), db.GetFieldScale(f)}});
  }
  return kOk;
}

bool EndsInPdb(const std::string& file) {
  return file.size() >= 4 && CString::FromUtf8(file.substr(file.size() - 4)).CompareNoCase(u".pdb") == 0;
}

}  // namespace

int Create(int argc, char** argv) {
  bool force = false;
  const char* like = nullptr;
  if (int rc = ReadOptions(argc, argv, {{"--force", &force}, {"--like", nullptr, &like}})) return rc;
  if (argc < 1) return Usage("missing FILE");
  if (!like && argc < 2) return Usage("missing NAME:TYPE");
  if (like && argc > 1) return Usage("--like takes the fields of OLD: no NAME:TYPE after FILE");
  const std::string file = argv[0];
  std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  // The list, find and sql see only files that end in .pdb.
  if (!EndsInPdb(base) || base.size() == 4) {
    return Usage(ShownFile(file) + ": a database file's name ends in .pdb");
  }
  base.resize(base.size() - 4);
  std::vector<DesignColumn> columns;
  if (int rc = like ? CopyColumns(like, &columns) : ReadColumns(argc - 1, argv + 1, &columns)) return rc;
  // find, stats and import pick a field by its name.
  std::unordered_set<std::u16string> names;
  for (const DesignColumn& column : columns) {
    // Stored one byte a character, as values are.
    if (std::optional<char16_t> c = FirstBeyondLatin1(column.name)) {
      return Fail("field name \"" + Shown(column.name) + "\": " + Unstorable(*c));
    }
    if (column.name.IsEmpty()) continue;
    CString key = column.name;
    if (!names.insert(key.MakeLower().str()).second) {
      return Usage("two fields are named \"" + Shown(column.name) + "\" (letter case does not count)");
    }
  }
  SchemaBlockResult schema = BuildSchemaBlock(columns);
  if (!schema.error.IsEmpty()) return Fail(Shown(schema.error));
  if (schema.block.empty()) return Usage("every field is unnamed (NAME:TYPE)");

  platform::FileInfo info;
  if (!force && platform::Device::Current().Fs().Inspect(file, true, &info) == 0) {
    return Fail(ShownFile(file) + ": already exists (--force replaces it)");
  }
  // The header keeps the name one byte a character, as it keeps field
  // names; a byte of a name that is not UTF-8 is kept as that byte.
  const CString name = CString::FromHostName(base);
  for (char16_t c : name.str()) {
    if (c > 0xFF && (c < 0xDC80 || c > 0xDCFF)) {
      return Fail("database name \"" + Shown(base) + "\" (from FILE): " + Unstorable(c));
    }
  }
  CNewPDBGenerator generator;
  generator.SetDatabase(name, CString::FromHostName(file));
  // Written beside FILE and renamed over it: any failure leaves FILE as it was.
  if (!generator.CreateDatabase()) {
    // The reason, without the name of the file the new database is made in first.
    std::string why = generator.GetError();
    if (const size_t at = why.find(".quorva-new: "); at != std::string::npos) why.erase(0, at + 13);
    return Fail("cannot create " + ShownFile(file) + ": " + why);
  }
  generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
  generator.Close();
  // The header holds 31 characters of a name.
  if (static_cast<size_t>(name.GetLength()) > pdb::kMaxNameChars) {
    Fail("the database name is cut to " + std::to_string(pdb::kMaxNameChars) + " characters: \"" +
         Shown(name.Left(static_cast<int>(pdb::kMaxNameChars))) + "\"");
  }
  return kOk;
}

}  // namespace cli
