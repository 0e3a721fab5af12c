#include <algorithm>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/internal.h"

namespace quorva_fuzz {
namespace {

// Every typed reader at the value's position, as the date and time editors
// and the statistics read them; the results only have to be computed.
void ReadTyped(CPDBDatabase& db, DWORD position, WORD type) {
  auto at = [&] { db.Seek(position, CFile::begin); };
  at();
  volatile WORD w = db.ReadWord();
  at();
  volatile LONG l = db.ReadLong();
  at();
  volatile float fl = db.ReadFloat();
  at();
  volatile double d = db.ReadDouble();
  (void)w, (void)l, (void)fl, (void)d;
  at();
  SYSTEMTIME st;
  db.ReadTimestamp(st);
  if (type == PDB_TIMESTAMP) FormatDateTime(st);
  at();
  PDBDate date;
  db.ReadDate(date);
  if (type == PDB_DATE) FormatDate(date);
  at();
  BYTE hm[2];
  db.ReadTime(hm);
  at();
  CString whole = db.ReadText();
  at();
  CString limited = db.ReadTextLimited(50);
  FUZZ_CHECK(limited.GetLength() <= 54);
  FUZZ_CHECK(whole.GetLength() > 50 ? limited == whole.Left(51) + u"..." : limited == whole);
}

constexpr WORD kTypedRecords = 16;

}  // namespace

void ReadAll(CPDBDatabase& db) {
  const WORD fields = db.m_nFieldCount;
  FUZZ_CHECK(fields == 0 || db.HasSchema());
  if (fields < 0xFFFF) {
    FUZZ_CHECK(db.GetFieldType(fields) == 0xFFFF && db.GetFieldSize(fields) == 0xFFFF);
    FUZZ_CHECK(db.GetFieldName(fields).IsEmpty());
  }
  const WORD shownFields = std::min(fields, kMaxFields);
  for (WORD f = 0; f < shownFields; ++f) {
    // What the design view shows for an existing database.
    CString name = db.GetFieldName(f);
    FUZZ_CHECK(static_cast<ULONGLONG>(name.GetLength()) <= db.GetLength());
    WORD type = db.GetFieldType(f);
    db.GetFieldSize(f);
    db.GetFieldScale(f);
    CDatatypeConversion::GetTypeName(type & 0xFF);
    CDatatypeConversion::GetTypeSizeText(type & 0xFF);
  }

  const WORD records = db.GetRecordCount();
  FUZZ_CHECK(db.GetRecordOffset(records) == 0 || records == 0xFFFF);
  const WORD shownRecords = std::min(records, kMaxRecords);
  for (WORD r = 0; r < shownRecords; ++r) {
    const DWORD offset = db.GetRecordOffset(r);
    for (WORD f = 0; f < shownFields; ++f) {
      const WORD type = db.GetFieldType(f);
      CString grid = db.GetFieldText(offset, f, FieldText::kShort);
      CString full = db.GetFieldText(offset, f, FieldText::kFull);
      if (type == PDB_TEXT) {
        FUZZ_CHECK(grid.Find(u'\n') < 0);
        for (int i = 0; i < full.GetLength(); ++i) FUZZ_CHECK(full[i] != u'\n' || (i > 0 && full[i - 1] == u'\r'));
      } else {
        // Only TEXT has a short form.
        FUZZ_CHECK(grid == full);
      }
      if (type < 1 || type > 14) FUZZ_CHECK(full.IsEmpty());
      // The typed readers cost nine reads a value; a few records show them every position kind.
      if (r < kTypedRecords) ReadTyped(db, db.GetFieldPosition(offset, f), type);
    }
  }
}

void ReadDatabase(const uint8_t* data, size_t size) {
  Scratch& scratch = Scratch::Get();
  scratch.WriteDatabase(data, size);
  // Every decimal-digits preference gets its turn.
  int digits = static_cast<int>(size % 10);
  CPDBDatabase db;
  db.UseDecimalDigits(&digits);
  CFileException error;
  if (!db.OpenDatabase(CString::FromUtf8(scratch.DatabasePath()), CFile::modeReadWrite, &error)) {
    std::fprintf(stderr, "cannot open: %s\n", error.what());
    FUZZ_CHECK(!"an existing file opens");
  }
  // The count is used as stored; bytes missing from a short file read as zero.
  auto byteAt = [&](size_t i) { return i < size ? data[i] : 0; };
  FUZZ_CHECK(db.GetRecordCount() == (byteAt(76) << 8 | byteAt(77)));
  ReadAll(db);
  // Reading never writes.
  FUZZ_CHECK(scratch.ReadDatabase() == std::vector<uint8_t>(data, data + size));
}

}  // namespace quorva_fuzz
