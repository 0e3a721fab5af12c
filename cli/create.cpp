// quorva create: a new empty database, of fields named on the line or of
// another database's fields.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/new_pdb_generator.h"
#include "platform/core/device.h"
#include "values/values.h"

namespace cli {
namespace {

constexpr char kTypes[] = "TEXT, NUMBER or DOUBLE, TRUE/FALSE or BOOLEAN, DATE, TIME, DATE/TIME or TIMESTAMP";

// The design type a type name stands for: a design name, or the catalogue
// name that info prints for one (any letter case); empty for any other.
CString DesignType(const std::string& typed) {
  CString type = CString::FromUtf8(typed);
  type.MakeUpper();
  if (type == u"DOUBLE") return u"NUMBER";
  if (type == u"BOOLEAN") return u"TRUE/FALSE";
  if (type == u"TIMESTAMP") return u"DATE/TIME";
  return DesignTypeDef(type) ? type : CString();
}

// NAME:TYPE words into columns; kOk, or the exit code after a message.
int ReadColumns(int count, char** words, std::vector<DesignColumn>* columns) {
  for (int i = 0; i < count; ++i) {
    std::string column = words[i];
    if (!CString::FromUtf8Exact(column)) return Fail("column \"" + Shown(column) + "\" is not valid UTF-8");
    size_t colon = column.rfind(':');
    if (colon == std::string::npos) return Usage("column \"" + Shown(column) + "\" is not NAME:TYPE");
    const CString type = DesignType(column.substr(colon + 1));
    if (type.IsEmpty()) return Usage("unknown type \"" + Shown(column.substr(colon + 1)) + "\" (" + kTypes + ")");
    columns->push_back({CString::FromUtf8(column.substr(0, colon)), type});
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
  if (!generator.CreateDatabase()) return Fail("cannot create " + ShownFile(file) + ": " + generator.GetError());
  generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
  generator.Close();
  return kOk;
}

}  // namespace cli
