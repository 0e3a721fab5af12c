// dump's output, byte for byte, on a table of every stored type: the texts
// the record browser shows, escaped.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "every_type_table.h"
#include "quorva_run.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_device.h"
#include "values/stored_value.h"

namespace {

// The digits argument picks the file, so Golden(9) reads every_type.digits9.dump from the source
// tree rather than from a test's temporary directory.
std::string Golden(int digits) {
  auto bytes = ReadFileBytes(std::string(QUORVA_SOURCE_DIR) + "/tests/cli/golden/every_type.digits" +
                             std::to_string(digits) + ".dump");
  return std::string(bytes.begin(), bytes.end());
}

TEST(DumpTest, EveryTypeWrittenAsTheGoldenFile) {
  // Pins the locale so that the comparison does not depend on the environment the tests are
  // started in.
  ScopedEnv locale("LC_ALL", "C");
  TempDir dir;
  WriteFileBytes(dir / "every.pdb", testing_pdb::EveryTypeTable());
  for (int digits : {2, 0, 9}) {
    SCOPED_TRACE(digits);
    const std::string golden = Golden(digits);
    // An empty golden text would equal the output of a dump that wrote nothing, so the test stops
    // here first.
    ASSERT_FALSE(golden.empty());
    QuorvaResult dump = RunQuorva(dir, {"dump", "--digits", std::to_string(digits), "every.pdb"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, golden);
  }
  // Without --digits the output must be the same as with --digits 2.
  EXPECT_EQ(RunQuorva(dir, {"dump", "every.pdb"}).out, Golden(2));
}

// The screens and Find read the same texts one CString at a time.
TEST(DumpTest, FieldTextsAreTheOnesDumpWrites) {
  TestDevice device;
  const std::string file = device.Documents("every.pdb");
  WriteFileBytes(file, testing_pdb::EveryTypeTable());
  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(file), CFile::modeRead));
  std::string rows = Golden(2);
  // Drops the first line, which is dump's header and has no counterpart in the records read below.
  rows.erase(0, rows.find('\n') + 1);
  std::string shown;
  for (WORD r = 0; r < db.GetRecordCount(); ++r) {
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      // The tab goes before each field but the first, so three fields give two tabs and no
      // trailing one.
      if (f) shown += '\t';
      cli::AppendEscaped(shown, db.GetFieldText(db.GetRecordOffset(r), f, FieldText::kFull));
    }
    shown += '\n';
  }
  EXPECT_EQ(shown, rows);
}

// dump and export take each record's bytes at once and its values from
// memory; the screens and the SQL module read one value at a time from the
// file. Cut anywhere, a record reads the same both ways.
TEST(DumpTest, ValuesCutByTheirRecordReadAlikeWholeOrOneByOne) {
  testing_pdb::PdbBuilder b;
  // The order here must match the values passed to Record below, one for each field.
  b.fields = {{1, "Title", 40}, {2, "Double"}, {3, "Float"}, {4, "Long"}, {5, "Small"},
              {6, "Stamp"},     {7, "At"},     {8, "Day"},   {9, "Char"}, {10, "Done"},
              {11, "Numeric"},  {12, "ULong"}, {13, "UShort"}, {14, "Byte"}, {1, "Last"}};
  using namespace testing_pdb;
  // The values sit where a wrong width or sign would show: 0xFFFFFF85 is -123 as a signed 32-bit
  // number, 0xFFFE is -2 in 16 bits, and 4000000000 fits only unsigned. The packed day is years
  // since 1904 times 512, plus month times 32, plus day: 52736 + 96 + 15 = 52847.
  const Bytes whole = Record({Text("caf\xe9\nline"), Double(-2.75), Float(1.5f), U32(0xFFFFFF85), U16(0xFFFE),
                              Timestamp(2007, 3, 15, 9, 5, 30), {23, 59}, U16((2007 - 1904) * 512 + 3 * 32 + 15),
                              U8(0xFF), U8(1), Text("12.5"), U32(4000000000UL), U16(65535), U8(200),
                              Text(std::string(60, 'y'))});
  // Record n holds the first n bytes, from the empty record 0 up to the whole one, so the index of
  // a failing record is also its length.
  for (size_t n = 0; n <= whole.size(); ++n) b.records.emplace_back(whole.begin(), whole.begin() + n);
  // Record 3 is three bytes long, which makes index 2 its last byte.
  b.records[3][2] = 0xFF;  // a value offset past its record's end

  TestDevice device;
  const std::string file = device.Documents("cut.pdb");
  WriteFileBytes(file, b.Build());
  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(file), CFile::modeRead));
  ASSERT_EQ(db.GetDamage(), "");
  std::string oneByOne;
  std::vector<BYTE> record;
  for (WORD r = 0; r < db.GetRecordCount(); ++r) {
    // The buffer is reused for each record, so end and value must be taken again after this call.
    db.ReadRecordBytes(r, record);
    const BYTE* end = record.data() + record.size();
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      SCOPED_TRACE(testing::Message() << "record " << r << ", field " << f);
      const BYTE* value = FieldValueIn(record.data(), end, f);
      const DWORD offset = db.GetRecordOffset(r);
      for (FieldText mode : {FieldText::kShort, FieldText::kFull}) {
        std::string fromMemory;
        db.AppendValueText(value, end, f, mode, fromMemory);
        EXPECT_EQ(CString::FromUtf8(fromMemory), db.GetFieldText(offset, f, mode)) << "mode " << static_cast<int>(mode);
      }
      std::string stored, fromFile;
      // The stored bytes are compared as well as the texts, since two different values can be
      // shown alike.
      cli::AppendValueBytes(value, end, db.GetFieldType(f), stored);
      cli::AppendStoredValue(db, offset, f, db.GetFieldType(f), fromFile);
      EXPECT_EQ(stored, fromFile);
      if (f) oneByOne += '\t';
      cli::AppendEscaped(oneByOne, db.GetFieldText(offset, f, FieldText::kFull));
    }
    oneByOne += '\n';
  }
  db.CloseDatabase();
  TempDir dir;
  WriteFileBytes(dir / "cut.pdb", ReadFileBytes(file));
  const QuorvaResult dump = RunQuorva(dir, {"dump", "cut.pdb"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The rows gathered field by field have no header line, so dump's is cut off before comparing.
  EXPECT_EQ(dump.out.substr(dump.out.find('\n') + 1), oneByOne);
}

}  // namespace
