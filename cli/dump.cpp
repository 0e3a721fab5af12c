// quorva dump: every record's display texts.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "engine/record_builder.h"
#include "platform/core/byte_scan.h"
#include "values/json.h"

namespace cli {

// Both forms share the choice of records and the buffering: rows collect in one string that is
// written out and emptied once it passes 64 KiB, so memory does not grow with the table.
int Dump(int argc, char** argv) {
  TextOptions options;
  if (int rc = options.Read(argc, argv)) return rc;
  if (argc != 1) return Usage(argc < 1 ? "missing FILE" : "one FILE only");
  CPDBDatabase db;
  // Hands over a pointer, not a number, so options must outlive db; declared first, it is
  // destroyed last.
  db.UseDecimalDigits(&options.digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  // The records written: every one, or those --match keeps.
  std::optional<std::vector<WORD>> kept;
  if (int rc = options.match.Select(db, argv[0], &kept)) return rc;
  const size_t count = kept ? kept->size() : db.GetRecordCount();
  // With a filter, i counts through the kept list: if kept is {4, 9}, i = 1 reads record 9.
  // Without one, i is the record's own index.
  auto recordAt = [&](size_t i) { return kept ? (*kept)[i] : static_cast<WORD>(i); };
  std::string out;
  out.reserve(1 << 16);
  if (options.asJson) {
    RecordWriter writer(db, RecordWriter::Format::kJsonl);
    for (size_t i = 0; i < count; ++i) {
      writer.AppendRecord(out, recordAt(i));
      if (out.size() > (1 << 16)) {
        if (!Emit(out)) return OutputFailed();
        out.clear();
      }
    }
    // Comes after the last record is read and before the final piece is written; earlier pieces
    // may already be out by then.
    db.ConfirmUnchanged();
    return Emit(out) ? Finish() : OutputFailed();
  }
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    if (f) out += '\t';
    AppendEscaped(out, db.GetFieldName(f));
  }
  out += '\n';
  // Numbers, TRUE/FALSE and times are printable ASCII; texts and dates (in
  // a national form) may hold what needs escaping.
  std::vector<char> mayNeedEscapes(db.m_nFieldCount);
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    const WORD type = db.GetFieldType(f);
    // NUMERIC is checked as well, unlike the other number types.
    mayNeedEscapes[f] = type == PDB_TEXT || type == PDB_NUMERIC || type == PDB_DATE || type == PDB_TIMESTAMP;
  }
  std::string text;
  std::vector<BYTE> record;
  for (size_t i = 0; i < count; ++i) {
    db.ReadRecordBytes(recordAt(i), record);
    // Taken anew for each record, as ReadRecordBytes refills the vector and may change its size or
    // move its storage.
    const BYTE* end = record.data() + record.size();
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      if (f) out += '\t';
      // Written straight into out; escaped afterwards, which few values need.
      const size_t start = out.size();
      db.AppendValueText(FieldValueIn(record.data(), end, f), end, f, FieldText::kFull, out);
      if (!mayNeedEscapes[f]) continue;
      if (!platform::AllPass(out.data() + start, out.size() - start, IsPlainWord, IsPlainByte)) {
        // The value is copied out and cut from the row first, because its escaped form is appended
        // to the same string it was read from.
        text.assign(out, start);
        out.resize(start);
        AppendEscapedUtf8(out, text);
      }
    }
    out += '\n';
    if (out.size() > (1 << 16)) {
      if (!Emit(out)) return OutputFailed();
      out.clear();
    }
  }
  db.ConfirmUnchanged();
  if (!Emit(out)) return OutputFailed();
  return Finish();
}

}  // namespace cli
