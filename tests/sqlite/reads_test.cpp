// What a `pdb` table reads of its file, counted at the file system: a lookup
// by rowid reads its record (and the record list), never the whole table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "engine/pdb_types.h"
#include "sqlite/pdb_module.h"
#include "support/forwarding_file_system.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

using namespace testing_pdb;

namespace {

// The host's file system, counting the bytes read through it.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  // Running total for every handle this object opens. The test sets it back to 0 before each
  // query.
  size_t read = 0;

  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    auto inner = Below().Open(path, mode, err);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner), this);
  }

 private:
  class Handle final : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, CountingFileSystem* fs) : m_inner(std::move(inner)), m_fs(fs) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      const int rc = m_inner->ReadAt(buf, n, off, got);
      m_fs->read += *got;
      return rc;
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override { return m_inner->WriteAt(buf, n, off); }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_inner->Truncate(size); }
    int Sync() override { return m_inner->Sync(); }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
    CountingFileSystem* m_fs;
  };
};

// The first column of each row of query, joined by commas.
std::string Column(sqlite3* sql, const std::string& query) {
  // Stays null if prepare fails. The EXPECT does not stop the function, but SQLite then returns no
  // row and finalize ignores null, so the result is an empty string.
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(sql, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(sql);
  std::string out;
  // An error ends the loop just as the last row does. The caller notices it only because the
  // joined text comes out shorter than expected.
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (!out.empty()) out += ',';
    out += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return out;
}

}  // namespace

TEST(PdbModuleReads, ALookupReadsItsRecordAndACountReadsNoField) {
  CountingFileSystem fs;
  TestDevice device(fs);
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Text", 1000, 0}, {PDB_LONG, "N"}};
  // Each record takes 509 bytes: two 2-byte offsets, 501 for the text with its terminator, 4 for
  // N. The 4000 records come to 2,036,000 bytes, and N equals the rowid, so results are easy to
  // predict.
  for (unsigned i = 1; i <= 4000; ++i) b.records.push_back(Record({Text(std::string(500, 'a' + i % 26)), U32(i)}));
  const Bytes file = b.Build();
  const std::string path = device.Documents("big.pdb");
  WriteFileBytes(path, file);

  sqlite3* sql = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &sql), SQLITE_OK);
  // Closes the database on each later exit, including a failed ASSERT, and before device and fs go
  // away.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(sql, sqlite3_close);
  ASSERT_EQ(qsql::RegisterPdbModule(sql), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(sql, qsql::DeclarePdbTable("big", path).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(sql);

  // The record list is 32,000 bytes and 15% of the file is about 310,000, so a lookup or count
  // that walked all the texts would exceed its limit. The sum, 4000 * 4001 / 2 = 8002000, needs
  // every record and may read up to twice the file.
  struct {
    const char* query;
    const char* result;
    size_t atMost;  // bytes read
  } cases[] = {
      {"SELECT N FROM big WHERE rowid = 3200", "3200", file.size() * 15 / 100},
      {"SELECT N FROM big WHERE rowid IN (2, 3999)", "2,3999", file.size() * 15 / 100},
      {"SELECT N FROM big WHERE rowid BETWEEN 1000 AND 1002", "1000,1001,1002", file.size() * 15 / 100},
      // The record list and the header: no value.
      {"SELECT count(*) FROM big", "4000", file.size() * 15 / 100},
      {"SELECT sum(N) FROM big", "8002000", file.size() * 2},
  };
  for (const auto& c : cases) {
    // Leaves out what declaring the table and the earlier queries read.
    fs.read = 0;
    EXPECT_EQ(Column(sql, c.query), c.result) << c.query;
    EXPECT_LE(fs.read, c.atMost) << c.query << " read " << fs.read << " of " << file.size() << " bytes";
    // A total of 0 would mean the reads bypassed the counter, and the upper limit would then prove
    // nothing.
    EXPECT_GT(fs.read, 0u) << c.query;
  }
}

// A join on a column looks each value up in an index built once per
// statement: the inner table is read once, not once per outer row.
TEST(PdbModuleReads, AJoinOnAnyColumnReadsTheInnerTableOnce) {
  CountingFileSystem fs;
  TestDevice device(fs);
  PdbBuilder big, small;
  big.fields = {{PDB_TEXT, "Text", 1000, 0}, {PDB_LONG, "N"}};
  for (unsigned i = 1; i <= 4000; ++i) big.records.push_back(Record({Text(std::string(100, 'a' + i % 26)), U32(i % 500)}));
  small.fields = {{PDB_TEXT, "K", 10, 0}};
  for (unsigned i = 0; i < 300; ++i) small.records.push_back(Record({Text(std::to_string(i * 2))}));
  const Bytes file = big.Build();
  WriteFileBytes(device.Documents("big.pdb"), file);
  WriteFileBytes(device.Documents("small.pdb"), small.Build());

  sqlite3* sql = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &sql), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(sql, sqlite3_close);
  ASSERT_EQ(qsql::RegisterPdbModule(sql), SQLITE_OK);
  for (const char* name : {"big", "small"}) {
    ASSERT_EQ(sqlite3_exec(sql, qsql::DeclarePdbTable(name, device.Documents(std::string(name) + ".pdb")).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(sql);
  }
  // A TEXT of digits meets the number it reads as; a collation the index
  // does not keep still finds every row.
  struct {
    const char* query;
    const char* result;
  } cases[] = {
      {"SELECT count(*) FROM small JOIN big ON big.N = small.K", "2000"},
      {"SELECT count(*) FROM small JOIN big ON big.N = small.K WHERE big.Text = small.K || 'x'", "0"},
      {"SELECT count(*) FROM big WHERE Text = (SELECT upper(Text) FROM big WHERE rowid = 26) COLLATE NOCASE", "153"},
  };
  for (const auto& c : cases) {
    fs.read = 0;
    EXPECT_EQ(Column(sql, c.query), c.result) << c.query;
    EXPECT_LE(fs.read, file.size() * 3) << c.query << " read " << fs.read << " of " << file.size() << " bytes";
  }
}
