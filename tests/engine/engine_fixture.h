// A scratch device with one database file in its documents folder.
#pragma once

#include <gtest/gtest.h>

#include "engine/pdb_database.h"
#include "support/pdb_builder.h"
#include "support/test_device.h"

class EngineTest : public ::testing::Test {
 protected:
  // Writes bytes as "\My Documents\t.pdb" and opens it.
  void OpenBytes(const testing_pdb::Bytes& bytes) {
    WriteFileBytes(HostPath(), bytes);
    ASSERT_TRUE(db.OpenDatabase(kPath));
  }
  std::string HostPath() const { return device.Documents("t.pdb"); }
  testing_pdb::Bytes FileBytes() const { return ReadFileBytes(HostPath()); }

  // Every display text of every record, in full, row by row.
  std::vector<std::vector<CString>> AllTexts(FieldText mode = FieldText::kFull) {
    std::vector<std::vector<CString>> rows;
    for (WORD r = 0; r < db.GetRecordCount(); ++r) {
      DWORD offset = db.GetRecordOffset(r);
      rows.emplace_back();
      for (WORD f = 0; f < db.m_nFieldCount; ++f) rows.back().push_back(db.GetFieldText(offset, f, mode));
    }
    return rows;
  }

  static constexpr const char16_t* kPath = u"\\My Documents\\t.pdb";
  TestDevice device;
  CPDBDatabase db;
};
