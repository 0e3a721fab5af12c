// The record tools' screens over one open database: the application object's
// m_database holds "\My Documents\t.pdb", built from bytes by the test.
#pragma once

#include "design_tools_fixture.h"
#include "support/pdb_builder.h"

class ToolsTest : public ScreenTest {
 protected:
  explicit ToolsTest(int cols = 40, int rows = 16, platform::FileSystem& fs = platform::FileSystem::Posix())
      : ScreenTest(cols, rows, 96, fs) {}

  void Open(const testing_pdb::PdbBuilder& b) {
    app.m_database.CloseDatabase();
    {
      const testing_pdb::Bytes bytes = b.Build();
      std::ofstream(Path(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    app.m_nDecimalDigits = 2;
    app.m_database.UseDecimalDigits(&app.m_nDecimalDigits);
    ASSERT_TRUE(app.m_database.OpenDatabase(CString(u"\\My Documents\\t.pdb")));
  }
  std::string Path() const { return files.Documents("t.pdb"); }
  std::vector<unsigned char> FileBytes() const { return ReadFile(Path()); }

  // The text of field f's editor in a dialog that holds the form.
  template <typename Dialog>
  static std::string EditorText(Dialog& dlg, int f) {
    return dlg.m_recordView.m_pEditors[static_cast<size_t>(f)]->GetWindowTextString().ToUtf8();
  }

  // The message boxes' texts so far.
  std::vector<CString> Boxes() const {
    std::vector<CString> texts;
    for (const ui::MessageBoxInfo& box : dev.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
};
