// quorva import FILE SOURCE.db [--table T]: the rows of an SQLite table
// appended as CSV import appends a CSV's, by the same rules. Values go by
// their storage class: INTEGER and REAL as numbers, TEXT as typed, NULL as a
// field without a value; a BLOB is refused.
#include "cli/cli_internal.h"
#include "cli/import_rows.h"
#include "sqlite/sqlite_import.h"

namespace cli {
namespace {

class SqliteSource : public RowSource {
 public:
  explicit SqliteSource(qsql::TableReader& reader) : m_reader(reader) {}
  Status Next(std::vector<std::string>& cells) override {
    switch (m_reader.Next(cells)) {
      case qsql::TableReader::Status::kRow: return Status::kRow;
      case qsql::TableReader::Status::kEnd: return Status::kEnd;
      case qsql::TableReader::Status::kBad: break;
    }
    return Status::kBad;
  }
  long Row() const override { return m_reader.Row(); }
  size_t Column() const override { return m_reader.Column(); }
  std::string Problem() const override { return m_reader.Problem(); }

 private:
  qsql::TableReader& m_reader;
};

}  // namespace

bool IsSqliteFile(const char* path) { return qsql::IsSqliteFile(path); }

int ImportSqlite(CPDBDatabase& db, const char* source, const char* table) {
  qsql::TableReader reader;
  std::string message;
  if (!reader.Open(source, table, &message)) return Fail("quorva: import: " + message);
  SqliteSource rows(reader);
  return AppendRows(db, rows, true);
}

}  // namespace cli
