/*
 * Turns fuzz bytes into a table definition and a CSV, runs the command-line import on them in the
 * scratch folder, and checks the outcome. An accepted import must hold as many records as a
 * separate parse of the same bytes counts, and the table is then read in full; a refused one must
 * leave the database bytes as they were.
 */
#include <cstring>
#include <string>

#include "cli/cli_internal.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/internal.h"
#include "values/csv.h"

namespace quorva_fuzz {
namespace {

// Every stored type, a short text and one no value can be given.
const SeedField kKinds[16] = {
    {PDB_TEXT, 32765, 0, ""}, {PDB_TEXT, 10, 0, ""},      {PDB_DOUBLE, 18, 18, ""}, {PDB_FLOAT, 0, 0, ""},
    {PDB_LONG, 0, 0, ""},     {PDB_SMALLINT, 0, 0, ""},   {PDB_TIMESTAMP, 0, 0, ""}, {PDB_TIME, 0, 0, ""},
    {PDB_DATE, 0, 0, ""},     {PDB_CHAR, 0, 0, ""},       {PDB_BOOLEAN, 0, 0, ""},  {PDB_NUMERIC, 8, 2, ""},
    {PDB_ULONG, 0, 0, ""},    {PDB_USHORT, 0, 0, ""},     {PDB_BYTE, 0, 0, ""},     {99, 0, 0, ""},
};

// The records a CSV holds, header row not counted; -1 when it is not CSV.
long RowsOf(const uint8_t* data, size_t size, bool header) {
  size_t pos = 0;
  csv::Reader reader([&](char* buf, size_t n) {
    const size_t take = std::min(n, size - pos);
    std::memcpy(buf, data + pos, take);
    pos += take;
    return take;
  });
  std::vector<std::string> fields;
  long rows = 0;
  for (;;) {
    switch (reader.Next(fields)) {
      case csv::Reader::Status::kRow: ++rows; continue;
      // A header is subtracted only if a row was read, so an empty CSV gives 0, not the -1 that
      // means a parse failure.
      case csv::Reader::Status::kEnd: return header && rows > 0 ? rows - 1 : rows;
      default: return -1;
    }
  }
}

}  // namespace

void ImportCsv(const uint8_t* data, size_t size) {
  auto byteAt = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  const bool header = (byteAt(0) & 1) == 0;
  // Always 1 to 8 fields: byte 0 = 0x07 gives no header and (7 >> 1 & 7) + 1 = 4 fields.
  const size_t count = ((byteAt(0) >> 1) & 7) + 1;
  std::vector<SeedField> fields;
  for (size_t f = 0; f < count; ++f) {
    SeedField field = kKinds[byteAt(1 + f) % 16];
    field.name = std::string(1, static_cast<char>('A' + f));
    fields.push_back(field);
  }
  // Input that ends within the field bytes leaves an empty CSV, and the missing types read as 0,
  // the first kind.
  const size_t csvStart = std::min(size, 1 + count);
  Scratch& scratch = Scratch::Get();
  const std::vector<uint8_t> table = TableFile("Import", fields, {});
  scratch.WriteDatabase(table.data(), table.size());
  scratch.WriteFile(scratch.CsvPath(), data + csvStart, size - csvStart);

  std::vector<std::string> args;
  if (!header) args.push_back("--no-header");
  args.push_back(scratch.DatabasePath());
  args.push_back(scratch.CsvPath());
  std::vector<char*> argv;
  // Taken only once args is complete, since a later push_back could move the strings and leave
  // these pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  const int rc = cli::Import(static_cast<int>(argv.size()), argv.data());

  // All rows or none.
  FUZZ_CHECK(rc == cli::kOk || rc == cli::kUsage);
  FUZZ_CHECK(!scratch.RebuildLeftovers());
  if (rc != cli::kOk) {
    FUZZ_CHECK(scratch.ReadDatabase() == table);
    return;
  }
  const long rows = RowsOf(data + csvStart, size - csvStart, header);
  FUZZ_CHECK(rows >= 0);
  CPDBDatabase db;
  FUZZ_CHECK(db.OpenDatabase(CString::FromUtf8(scratch.DatabasePath()), CFile::modeRead));
  FUZZ_CHECK(db.HasSchema() && db.m_nFieldCount == count);
  FUZZ_CHECK(db.GetRecordCount() == rows);
  ReadAll(db);
}

}  // namespace quorva_fuzz
