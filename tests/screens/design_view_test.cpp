/*
 * Checks the three-column list that shows the name, type and size of a database's fields. The
 * database comes from a real run of the field list, from bytes assembled by the PDB builder, or
 * from a file that is no database at all. The application's database path has to be set before the
 * dialog runs, as that is how the file reaches it. The last tests cover the column widths at
 * several screen densities.
 */
#include <fstream>

#include "design/design_view_dlg.h"
#include "design/field_list.h"
#include "design_tools_fixture.h"
#include "support/pdb_builder.h"

namespace {

using Row = std::vector<CString>;

std::vector<Row> Rows(const CListCtrl& list) {
  std::vector<Row> rows;
  for (int i = 0; i < list.GetItemCount(); ++i)
    rows.push_back({list.GetItemText(i, 0), list.GetItemText(i, 1), list.GetItemText(i, 2)});
  return rows;
}

class DesignView : public ScreenTest {
 protected:
  DesignView() : ScreenTest(64, 14) {}
  // Stores the bytes in the documents folder and makes that file the one the next dialog shows.
  std::string Write(const std::string& name, const testing_pdb::Bytes& bytes) {
    std::string path = files.Documents(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a dialog opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    app.m_strDatabasePath = CString::FromUtf8(path);
    return path;
  }
};

TEST_F(DesignView, ShowsTheColumnsOfADatabaseCreatedInTheFieldList) {
  app.m_strNewDatabaseName = u"Kinds";
  CFieldList fieldList;
  dev.Then([&] {
    for (const char16_t* type : {u"TEXT", u"NUMBER", u"TRUE/FALSE", u"DATE", u"TIME", u"DATE/TIME"}) {
      // The types are given as the column dialog spells them, because the field list converts
      // these texts when it writes the schema.
      int row = fieldList.m_listColumns.InsertItem(fieldList.m_listColumns.GetItemCount(), CString(u"c_") + type);
      fieldList.m_listColumns.SetItemText(row, 1, type);
    }
  });
  dev.Answer(IDYES).Answer(IDOK).Key('4');
  ASSERT_EQ(fieldList.DoModal(), IDOK);

  app.m_strDatabasePath = CString::FromUtf8(files.Documents("Kinds.pdb"));
  CDesignViewDlg dlg;
  dev.Then([&] {
    // Types appear under their stored names, so NUMBER comes back as DOUBLE and DATE/TIME as
    // TIMESTAMP. TEXT shows the size in its definition, while DOUBLE shows 8 even though the field
    // list stores 18 for it.
    EXPECT_EQ(Rows(dlg.m_listFields), (std::vector<Row>{{u"c_TEXT", u"TEXT", u"32765"},
                                                        {u"c_NUMBER", u"DOUBLE", u"8"},
                                                        {u"c_TRUE/FALSE", u"BOOLEAN", u"1"},
                                                        {u"c_DATE", u"DATE", u"2"},
                                                        {u"c_TIME", u"TIME", u"2"},
                                                        {u"c_DATE/TIME", u"TIMESTAMP", u"18"}}));
    EXPECT_EQ(dlg.m_listFields.GetSelectionMark(), 0);
    EXPECT_EQ(CWnd::GetFocus(), &dlg.m_listFields);
    EXPECT_NE(dev.Row(1).find("Field Name"), std::string::npos) << dev.Text();
    EXPECT_NE(dev.Row(1).find("Field Size"), std::string::npos) << dev.Text();
    // Row 1 has the headings and the fields begin at row 2, which puts the sixth on row 7.
    EXPECT_NE(dev.Row(7).find("TIMESTAMP"), std::string::npos) << dev.Text();
    EXPECT_NE(dev.Row(7).find("18"), std::string::npos) << dev.Text();
    EXPECT_NE(dev.Row(13).find("OK"), std::string::npos) << dev.Row(13);
  });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_GT(dev.BusyCount(), 0);
  // The dialog leaves the database open when it closes, so its caller has to close it.
  EXPECT_TRUE(app.m_database.IsOpen()) << "the database list closes it";
}

TEST_F(DesignView, SizeIsTheFieldsOwnForTextAndNumericAndTheTypesOtherwise) {
  testing_pdb::PdbBuilder db;
  // The sizes 99 and 5 are deliberately wrong for LONG and BYTE and must give way to 4 and 1. Type
  // 20 has no name here, so both its type and its size stay blank, although the definition says 3.
  db.fields = {{PDB_NUMERIC, "Amount", 12, 2},
               {PDB_TEXT, "Note", 40, 0},
               {0x0100 | PDB_LONG, "HighByte", 99, 0},  // only the low 8 bits name the type
               {0x0100 | PDB_TEXT, "HighText", 7, 0},
               {PDB_BYTE, "Small", 5, 0},
               {20, "Unknown", 3, 0}};
  Write("kinds.pdb", db.Build());
  CDesignViewDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(Rows(dlg.m_listFields), (std::vector<Row>{{u"Amount", u"NUMERIC", u"12"},
                                                        {u"Note", u"TEXT", u"40"},
                                                        {u"HighByte", u"LONG", u"4"},
                                                        {u"HighText", u"TEXT", u"7"},
                                                        {u"Small", u"BYTE", u"1"},
                                                        {u"Unknown", u"", u""}}));
  });
  dev.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DesignView, AFileThatIsNoDatabaseGivesAnEmptyList) {
  struct {
    const char* name;
    std::string content;  // "" with no file at all
  } cases[] = {{"missing.pdb", ""}, {"notes.pdb", "just some text, not a database header"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content.empty()) {
      // The path names a file that was never written, so opening it fails. The other case opens a
      // file whose content is no valid header.
      app.m_strDatabasePath = CString::FromUtf8(files.Documents(c.name));
    } else {
      Write(c.name, testing_pdb::Bytes(c.content.begin(), c.content.end()));
    }
    CDesignViewDlg dlg;
    dev.Then([&] {
      EXPECT_EQ(dlg.m_listFields.GetItemCount(), 0);
      EXPECT_EQ(dlg.m_listFields.GetSelectionMark(), -1);
      // The columns are set up even when there is no database to read, and no message is shown.
      EXPECT_EQ(dlg.m_listFields.GetColumnCount(), 3);
    });
    dev.Key(VK_RETURN);  // the action key closes it like OK
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dev.MessageBoxes().empty());
  }
}

class DesignViewDpi : public ScreenTest, public ::testing::WithParamInterface<std::array<int, 3>> {
 protected:
  // The test framework sets the parameter before it constructs the fixture, so the density can be
  // read this early.
  DesignViewDpi() : ScreenTest(40, 12, GetParam()[0]) {}
};

TEST_P(DesignViewDpi, ColumnWidthsFollowTheScreen) {
  CDesignViewDlg dlg;
  dev.Then([&] {
    // The width is 119 x dpi / 96. At 120 dpi that is 148.75, which must give 149, where cutting
    // off the fraction would give 148. At 131 dpi it is 162.39 and gives 162.
    EXPECT_EQ(dlg.m_listFields.GetColumnWidth(0), GetParam()[1]);
    EXPECT_EQ(dlg.m_listFields.GetColumnWidth(1), GetParam()[2]);
    EXPECT_EQ(dlg.m_listFields.GetColumnWidth(2), GetParam()[2]);
  });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// dpi, name column, the other two: 119 and 80 pixels at 96 dpi, rounded to the nearest pixel.
INSTANTIATE_TEST_SUITE_P(Dpis, DesignViewDpi,
                         ::testing::Values(std::array<int, 3>{96, 119, 80}, std::array<int, 3>{120, 149, 100},
                                           std::array<int, 3>{131, 162, 109}, std::array<int, 3>{192, 238, 160}));

}  // namespace
