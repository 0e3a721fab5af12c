// Transactions of the `pdb` module against SQLite's own tables: the same
// statements on a `pdb` table and on a native table with the same rows read
// the same after every one, and the file holds what the native table holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "values/stored_value.h"
#include "engine/pdb_database.h"
#include "engine/pdb_types.h"
#include "sqlite/pdb_module.h"
#include "support/forwarding_file_system.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

using namespace testing_pdb;

namespace {

// The host's file system, with another program holding the files as a
// reader does while `busy`: no change can have them.
class BusyFileSystem final : public ForwardingFileSystem {
 public:
  bool busy = false;

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    if (busy && mode != platform::OpenMode::kRead) {
      *err = EBUSY;
      return nullptr;
    }
    return Below().Open(path, mode, err);
  }
  std::unique_ptr<platform::FolderLock> LockFolder(const std::string& path, int waitMs, int* err) override {
    if (busy) {
      *err = EWOULDBLOCK;
      return nullptr;
    }
    return Below().LockFolder(path, waitMs, err);
  }
};

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Connection Open() {
  sqlite3* sql = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &sql), SQLITE_OK);
  return Connection(sql, sqlite3_close);
}

// Runs the statements of text up to the first that fails: its result code,
// and their rows as "a|b\n" lines in *out.
int Sql(sqlite3* sql, const std::string& text, std::string* out = nullptr) {
  for (const char* at = text.c_str(); *at;) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(sql, at, -1, &s, &at);
    if (rc != SQLITE_OK) return rc;
    if (!s) break;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int c = 0; out && c < sqlite3_column_count(s); ++c) {
        const unsigned char* value = sqlite3_column_text(s, c);
        *out += (c ? "|" : "") + (value ? std::string(reinterpret_cast<const char*>(value)) : "NULL");
      }
      if (out) *out += "\n";
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

// The rows of the file as an engine reads them, "Name|Qty\n" each.
std::string FileRows(const std::string& path) {
  CPDBDatabase db;
  EXPECT_TRUE(db.OpenDatabase(CString::FromHostName(path), CFile::modeRead));
  std::string rows;
  std::vector<BYTE> record;
  for (WORD r = 0; r < db.GetRecordCount(); ++r) {
    db.ReadRecordBytes(r, record);
    const BYTE* end = record.data() + record.size();
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      if (f) rows += "|";
      cli::AppendValueBytes(FieldValueIn(record.data(), end, f), end, db.GetFieldType(f), rows);
    }
    rows += "\n";
  }
  return rows;
}

class PdbTransactions : public ::testing::Test {
 protected:
  void SetUp() override {
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "Name", 12, 0}, {PDB_LONG, "Qty"}};
    for (unsigned i = 0; i < 6; ++i) b.records.push_back(Record({Text(std::string(1, char('a' + i))), U32(i % 3)}));
    path = device.Documents("t.pdb");
    WriteFileBytes(path, b.Build());
    ASSERT_EQ(qsql::RegisterPdbModule(pdb.get()), SQLITE_OK);
    ASSERT_EQ(Sql(pdb.get(), qsql::DeclarePdbTable("t", path)), SQLITE_OK) << sqlite3_errmsg(pdb.get());
    // The native table refuses what the file refuses, as a constraint.
    ASSERT_EQ(Sql(native.get(), "CREATE TABLE t(Name TEXT CHECK(length(Name) <= 12), "
                                "Qty INTEGER CHECK(typeof(Qty) = 'integer' AND Qty BETWEEN -2147483648 AND 2147483647))"),
              SQLITE_OK);
    for (unsigned i = 0; i < 6; ++i) {
      Sql(native.get(), "INSERT INTO t VALUES('" + std::string(1, char('a' + i)) + "', " + std::to_string(i % 3) + ")");
    }
    for (sqlite3* sql : {pdb.get(), native.get()}) {
      ASSERT_EQ(Sql(sql, "CREATE TABLE k(v, name); INSERT INTO k VALUES (0, 'a'), (1, 'zz'), (2, 'b'), (7, 'x')"),
                SQLITE_OK);
    }
  }
  std::string Rows(sqlite3* sql) {
    std::string rows;
    Sql(sql, "SELECT Name, Qty FROM t ORDER BY rowid", &rows);
    return rows;
  }

  BusyFileSystem fs;
  TestDevice device{fs};
  std::string path;
  Connection pdb = Open(), native = Open();
};

}  // namespace

TEST_F(PdbTransactions, ABusyCommitKeepsEveryChangeForTheNextCommitOrARollback) {
  const Bytes before = ReadFileBytes(path);
  for (const char* end : {"COMMIT", "ROLLBACK"}) {
    ASSERT_EQ(Sql(pdb.get(), "BEGIN; UPDATE t SET Qty = 9 WHERE Name = 'b'; DELETE FROM t WHERE Qty = 2;"
                             "INSERT INTO t VALUES ('new', 5)"),
              SQLITE_OK)
        << sqlite3_errmsg(pdb.get());
    fs.busy = true;
    EXPECT_EQ(Sql(pdb.get(), "COMMIT"), SQLITE_BUSY);
    fs.busy = false;
    EXPECT_NE(std::string(sqlite3_errmsg(pdb.get())).find("COMMIT again, or ROLLBACK"), std::string::npos)
        << sqlite3_errmsg(pdb.get());
    EXPECT_EQ(sqlite3_get_autocommit(pdb.get()), 0) << "the transaction is still open";
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Rows(pdb.get()), "a|0\nb|9\nd|0\ne|1\nnew|5\n");
    ASSERT_EQ(Sql(pdb.get(), end), SQLITE_OK) << end << ": " << sqlite3_errmsg(pdb.get());
    if (std::string(end) == "COMMIT") {
      EXPECT_EQ(FileRows(path), "a|0\nb|9\nd|0\ne|1\nnew|5\n");
      WriteFileBytes(path, before);
    } else {
      EXPECT_EQ(ReadFileBytes(path), before);
      EXPECT_EQ(Rows(pdb.get()), "a|0\nb|1\nc|2\nd|0\ne|1\nf|2\n");
    }
  }
}

// Random statements (fixed seed) on both tables: every kind of change with a
// WHERE on any column, refused values under each ON CONFLICT clause,
// transactions and savepoints, joins, and now and then a busy COMMIT.
TEST_F(PdbTransactions, RandomStatementsReadAndStoreAsOnANativeTable) {
  std::mt19937 rng(20270104);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto name = [&]() -> std::string {
    static const char* names[] = {"a", "b", "zz", "x", "", "long name 13", "q"};  // one is too long
    return std::string("'") + names[pick(7)] + "'";
  };
  auto qty = [&]() -> std::string {
    static const char* values[] = {"0", "1", "2", "7", "-3", "'5'", "'bad'"};  // one is refused
    return values[pick(7)];
  };
  // An IN list is looked up a value at a time: rows come in another order,
  // which OR FAIL would show.
  auto where = [&](bool in = true) -> std::string {
    switch (pick(in ? 5 : 4)) {
      case 0: return " WHERE Qty = " + qty();
      case 1: return " WHERE Name = " + name();
      case 2: return " WHERE Qty > " + std::to_string(pick(4));
      case 4: return " WHERE Qty IN (" + qty() + ", " + qty() + ")";
      default: return "";
    }
  };
  auto conflict = [&]() -> std::string {
    static const char* clauses[] = {"", "", " OR IGNORE", " OR FAIL", " OR ABORT", " OR ROLLBACK", " OR REPLACE"};
    return clauses[pick(7)];
  };
  std::vector<std::string> savepoints;
  std::string log;
  int busyLeft = 2;
  for (int step = 0; step < 600; ++step) {
    const bool inTransaction = sqlite3_get_autocommit(native.get()) == 0;
    if (!inTransaction) savepoints.clear();
    std::string statement;
    switch (pick(14)) {
      case 0:
      case 1: statement = "INSERT" + conflict() + " INTO t VALUES (" + name() + ", " + qty() + ")"; break;
      case 2:
        statement = "INSERT" + conflict() + " INTO t VALUES (" + name() + ", " + qty() + "), (" + name() + ", " + qty() + ")";
        break;
      case 3: statement = "INSERT INTO t SELECT Name || 'i', Qty + 1 FROM t" + where() + " LIMIT 4"; break;
      case 4:
      case 5: statement = "UPDATE" + conflict() + " t SET Qty = " + qty() + where(false); break;
      case 6: statement = "UPDATE" + conflict() + " t SET Name = " + name() + ", Qty = Qty * 2" + where(false); break;
      case 7: statement = "DELETE FROM t" + where(); break;
      case 8: statement = inTransaction ? (pick(3) ? "COMMIT" : "ROLLBACK") : "BEGIN"; break;
      case 9:
        savepoints.push_back("s" + std::to_string(step));
        statement = "SAVEPOINT " + savepoints.back();
        break;
      case 10:
      case 11: {
        if (savepoints.empty()) continue;
        const size_t s = static_cast<size_t>(pick(static_cast<int>(savepoints.size())));
        if (pick(2)) {
          statement = "ROLLBACK TO " + savepoints[s];
          savepoints.resize(s + 1);
        } else {
          statement = "RELEASE " + savepoints[s];
          savepoints.resize(s);
        }
        break;
      }
      case 12: statement = "SELECT count(*), total(a.Qty) FROM t a JOIN t b ON a.Qty = b.Qty"; break;
      default: statement = "SELECT count(*), total(length(t.Name)) FROM k JOIN t ON t.Qty = k.v"; break;
    }
    log += statement + ";\n";
    std::string pdbOut, nativeOut;
    // Only a COMMIT with something to write needs the file.
    const bool busy = statement == "COMMIT" && busyLeft > 0 && pick(4) == 0 && FileRows(path) != Rows(native.get());
    if (busy) {
      --busyLeft;
      fs.busy = true;
      const int rc = Sql(pdb.get(), statement);
      fs.busy = false;
      ASSERT_EQ(rc, SQLITE_BUSY) << log;
      ASSERT_EQ(Rows(pdb.get()), Rows(native.get())) << "after the busy COMMIT of\n" << log;
    }
    const int pdbRc = Sql(pdb.get(), statement, &pdbOut);
    const int nativeRc = Sql(native.get(), statement, &nativeOut);
    ASSERT_EQ(pdbRc == SQLITE_OK, nativeRc == SQLITE_OK) << sqlite3_errmsg(pdb.get()) << " / "
                                                         << sqlite3_errmsg(native.get()) << "\n" << log;
    ASSERT_EQ(pdbOut, nativeOut) << log;
    ASSERT_EQ(sqlite3_get_autocommit(pdb.get()), sqlite3_get_autocommit(native.get())) << log;
    const std::string rows = Rows(native.get());
    ASSERT_EQ(Rows(pdb.get()), rows) << log;
    if (sqlite3_get_autocommit(native.get())) {
      ASSERT_EQ(FileRows(path), rows) << log;
    }
  }
  EXPECT_EQ(busyLeft, 0) << "no COMMIT was made busy";
}
