// dump's output, byte for byte, on a table of every stored type: the texts
// the record browser shows, escaped.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_internal.h"
#include "engine/pdb_database.h"
#include "every_type_table.h"
#include "quorva_run.h"
#include "support/scoped_env.h"
#include "support/test_device.h"
#include "support/temp_dir.h"

namespace {

std::string Golden(int digits) {
  auto bytes = ReadFileBytes(std::string(QUORVA_SOURCE_DIR) + "/tests/cli/golden/every_type.digits" +
                             std::to_string(digits) + ".dump");
  return std::string(bytes.begin(), bytes.end());
}

TEST(DumpTest, EveryTypeWrittenAsTheGoldenFile) {
  ScopedEnv locale("LC_ALL", "C");
  TempDir dir;
  WriteFileBytes(dir / "every.pdb", testing_pdb::EveryTypeTable());
  for (int digits : {2, 0, 9}) {
    SCOPED_TRACE(digits);
    const std::string golden = Golden(digits);
    ASSERT_FALSE(golden.empty());
    QuorvaResult dump = RunQuorva(dir, {"dump", "--digits", std::to_string(digits), "every.pdb"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, golden);
  }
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
  rows.erase(0, rows.find('\n') + 1);
  std::string shown;
  for (WORD r = 0; r < db.GetRecordCount(); ++r) {
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      if (f) shown += '\t';
      cli::AppendEscaped(shown, db.GetFieldText(db.GetRecordOffset(r), f, 2));
    }
    shown += '\n';
  }
  EXPECT_EQ(shown, rows);
}

}  // namespace
