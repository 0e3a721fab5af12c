// quorva info: a database's header and fields.
#include <cstring>
#include <string>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "values/json.h"

namespace cli {
namespace {

// One JSON document: the header's figures and the fields.
std::string InfoJson(const CPDBDatabase& db, const CString& name) {
  // Strings go through AppendString, while the figures are appended as bare digits, so a reader
  // gets them as JSON numbers. The true passed with a key marks the first one of its object, which
  // takes no comma before it.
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
    // Text and numeric fields carry their own size, so it is read from the field; for the other
    // types the type alone decides it, and that text can be empty.
    const std::string size = type == PDB_TEXT || type == PDB_NUMERIC
                                 ? std::to_string(db.GetFieldSize(f))
                                 : CDatatypeConversion::GetTypeSizeText(type).ToUtf8();
    // The comma goes before each field but the first, so the array ends without one and a table
    // without fields gives [].
    out += f ? ",{" : "{";
    json::AppendKey(out, "name", true);
    json::AppendString(out, db.GetFieldName(f));
    json::AppendKey(out, "type");
    json::AppendString(out, CDatatypeConversion::GetTypeName(type));
    json::AppendKey(out, "size");
    // The size goes out without quotes, so an empty one has to become null: otherwise the key
    // would stand without a value and the document would not parse.
    out += size.empty() ? "null" : size;
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace

int Info(int argc, char** argv) {
  bool asJson = false;
  if (int rc = ReadOptions(argc, argv, {{"--json", &asJson}})) return rc;
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  const PDBHeader& h = db.GetHeader();
  // A name that takes up the whole array has no NUL after it, so the search for its end is bounded
  // by the array's size.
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

}  // namespace cli
