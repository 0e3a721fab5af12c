// quorva create: a new empty database.
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/values.h"
#include "engine/new_pdb_generator.h"
#include "platform/core/device.h"

namespace cli {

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
    // Stored one byte a character, as values are.
    if (std::optional<char16_t> c = FirstBeyondLatin1(name)) {
      return Fail("field name \"" + Shown(name) + "\": " + Unstorable(*c));
    }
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
  if (!generator.CreateDatabase()) return Fail("cannot create " + file + ": " + generator.GetError());
  generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
  generator.Close();
  return kOk;
}

}  // namespace cli
