// The database list over a scratch documents folder: databases made through
// the engine, files of any bytes, and the screen run on a key script.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/quorva_dlg.h"
#include "design_tools_fixture.h"
#include "engine/new_pdb_generator.h"

class ListTest : public ScreenTest {
 protected:
  using ScreenTest::ScreenTest;

  // A database with one TEXT column at the documents-relative path rel,
  // header name title.
  void MakeDatabase(const std::string& rel, const std::string& title) {
    std::string path = files.Documents(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SchemaBlockResult schema = BuildSchemaBlock({{CString(u"Name"), CString(u"TEXT")}});
    CNewPDBGenerator generator;
    generator.SetDatabase(CString::FromUtf8(title), CString::FromHostName(path));
    ASSERT_TRUE(generator.CreateDatabase()) << path;
    generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
    generator.Close();
  }
  void WriteBytes(const std::string& rel, const std::string& bytes) {
    std::string path = files.Documents(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(files.Documents(rel)); }

  // Column c of every row, top first.
  static std::vector<std::string> Column(const CListCtrl& list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, c).ToUtf8());
    return out;
  }
  // The selected row as the screen commands see it, checked against the item states.
  static int Selected(const CListCtrl& list) {
    int mark = list.GetSelectionMark();
    if (mark >= 0) {
      EXPECT_EQ(list.GetItemState(mark, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
      EXPECT_EQ(list.GetSelectedCount(), 1u);
    }
    return mark;
  }
};
