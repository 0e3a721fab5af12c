/*
 * Drives the field list and its column dialog by scripted keys, and checks the database file they
 * produce. Columns pass from the dialog into the rows of the list, and Ok turns the named rows
 * into a PDB header followed by a schema block. Steps given to dev run inside DoModal, so checks
 * on live controls sit in Then, while checks on the result and the file follow the call. Answers
 * to message boxes are queued before the key that opens the box. The refusal and failure tests
 * also check that the dialog stays usable and that no file is left behind.
 */
#include <filesystem>
#include <fstream>

#include "design/col_info_dlg.h"
#include "design/field_list.h"
#include "design_tools_fixture.h"
#include "engine/coding.h"
#include "engine/pdb_format.h"
#include "resources/resource.h"
#include "support/fault_file_system.h"
#include "support/pdb_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// These texts are compared whole, so the blank at the end of kCreated counts.
const CString kCreateQuestion(u"Do you want to create new Database now");
const CString kNoFieldName(u"No Field Name is mentioned, Please enter Field Name");
const CString kCreated(u"New Database created Successfully ");
const CString kReplaceQuestion(u"A database of this name already exists. Replace it?");

std::vector<std::pair<CString, CString>> Rows(const CListCtrl& list) {
  std::vector<std::pair<CString, CString>> rows;
  for (int i = 0; i < list.GetItemCount(); ++i) rows.emplace_back(list.GetItemText(i, 0), list.GetItemText(i, 1));
  return rows;
}

// Appends a row directly, without the column dialog. The list control has to exist, so the tests
// call this from a Then step.
void AddRow(CListCtrl& list, const CString& name, const CString& type) {
  int row = list.InsertItem(list.GetItemCount(), name);
  list.SetItemText(row, 1, type);
}

class FieldList : public ScreenTest {
 protected:
  // The new file takes its name from this value, so Stock becomes Stock.pdb in the documents
  // folder.
  FieldList() { app.m_strNewDatabaseName = u"Stock"; }
  std::string StockPath() const { return files.Documents("Stock.pdb"); }
};

TEST_F(FieldList, AddModifyDeleteAndOkCreateTheSchema) {
  CFieldList dlg;
  dev.Key('1').Type("Id").Key(VK_F1);                                                     // Id, TEXT
  dev.Key('W').Type("Prise").Key(VK_DOWN).Key(VK_RIGHT).Key(VK_F1);                       // Prise, NUMBER (letter key)
  dev.Key('1').Key(VK_DOWN).Key(VK_RIGHT).Key(VK_F1);                                     // unnamed, NUMBER
  // Down moves from the name to the type box, which starts at TEXT. Each Right goes one type
  // further, so three of them pass NUMBER and TRUE/FALSE and stop at DATE.
  dev.Key('1').Type("Tmp").Key(VK_DOWN).Keys({VK_RIGHT, VK_RIGHT, VK_RIGHT}).Key(VK_F1);  // Tmp, DATE
  dev.Then([&] {
    EXPECT_EQ(Rows(dlg.m_listColumns).size(), 4u);
    EXPECT_EQ(dlg.m_listColumns.GetSelectionMark(), 3);  // the new row is selected
    EXPECT_TRUE(ScreenShows("Tmp")) << dev.Text();
    EXPECT_TRUE(ScreenShows("DATE")) << dev.Text();
  });
  dev.Key('2');  // deletes Tmp, the selected row; row 0 is selected then
  dev.Then([&] { EXPECT_EQ(dlg.m_listColumns.GetSelectionMark(), 0); });
  // Row 0 is selected after the deletion, so Down is needed to reach Prise in row 1.
  dev.Key(VK_DOWN).Key('3');  // Modify Prise
  dev.Then([&] {
    EXPECT_TRUE(ScreenShows("Prise")) << dev.Text();
    EXPECT_TRUE(ScreenShows("NUMBER")) << dev.Text();
  });
  // Two Backs cut Prise to Pri, and "ce" makes it Price.
  dev.Keys({VK_BACK, VK_BACK}).Type("ce").Key(VK_F1);
  dev.Then([&] {
    EXPECT_EQ(Rows(dlg.m_listColumns),
              (std::vector<std::pair<CString, CString>>{{u"Id", u"TEXT"}, {u"Price", u"NUMBER"}, {u"", u"NUMBER"}}));
    EXPECT_EQ(dlg.m_listColumns.GetSelectionMark(), 1);
    EXPECT_FALSE(std::filesystem::exists(StockPath())) << "nothing is written before Ok";
  });
  // The first answer is for the create question and the second for the success message. S is the
  // letter key for Ok, which other tests press as 4.
  dev.Answer(IDYES).Answer(IDOK).Key('S');
  EXPECT_EQ(dlg.DoModal(), IDOK);

  ASSERT_EQ(dev.MessageBoxes().size(), 2u);
  EXPECT_EQ(dev.MessageBoxes()[0].text, kCreateQuestion);
  EXPECT_EQ(dev.MessageBoxes()[0].caption, CString(u"Quorva"));
  EXPECT_EQ(dev.MessageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(dev.MessageBoxes()[1].text, kCreated);
  EXPECT_EQ(dev.MessageBoxes()[1].type, MB_OK);
  // The list holds three rows, but the unnamed one is left out of the count and of the file.
  EXPECT_EQ(app.m_nNewColumnCount, 2);

  const Bytes file = ReadFile(StockPath());
  // The 27 bytes are 2 for the count, 4 for two offsets, 9 for Id and 12 for Price. A definition
  // takes 6 bytes plus the name and its closing zero.
  ASSERT_EQ(file.size(), pdb::kHeaderSize + 27u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("Stock\0", 6));
  EXPECT_EQ(std::string(file.begin() + pdb::kTypeOffset, file.begin() + pdb::kTypeOffset + 8), "ZNTHQRVA");
  // The application info block, which holds the schema, starts directly behind the header because
  // there are no records and so no record entries between them.
  EXPECT_EQ(pdb::GetDword(file.data() + pdb::kAppInfoIdOffset), pdb::kHeaderSize);
  EXPECT_EQ(pdb::GetWord(file.data() + pdb::kNumRecordsOffset), 0);
  const Bytes schema(file.begin() + pdb::kHeaderSize, file.end());
  // Words are stored high byte first, so 0x7F, 0xFD is 32765. Offsets count from the start of the
  // schema: Id begins at 6, after the count and two offsets, and Price at 6 + 9 = 15.
  const Bytes want = {0, 2, 0,    6,    0, 15,                               // count, definition offsets
                      0, 1, 0x7F, 0xFD, 0, 0,  'I', 'd', 0,                  // TEXT: size 32765, scale 0
                      0, 2, 0,    18,   0, 18, 'P', 'r', 'i', 'c', 'e', 0};  // NUMBER: size 18, scale 18
  EXPECT_EQ(schema, want);
}

TEST_F(FieldList, NoNamedColumnIsReportedAndNothingIsWritten) {
  // A list without rows and a list with just an unnamed row must end the same way, as neither has
  // a column to store.
  for (bool withUnnamedRow : {false, true}) {
    SCOPED_TRACE(withUnnamedRow ? "one unnamed row" : "no rows");
    CFieldList dlg;
    dev.Then([&] {
      if (withUnnamedRow) AddRow(dlg.m_listColumns, u"", u"TEXT");
    });
    // The create question comes before the names are checked, so Yes is needed to get as far as
    // the error.
    dev.Answer(IDYES).Answer(IDOK).Key('4');
    dev.Then([&] {
      ASSERT_FALSE(dev.MessageBoxes().empty());
      // Boxes of both passes collect in the same device, so the newest one is read rather than a
      // fixed index.
      EXPECT_EQ(dev.MessageBoxes().back().text, kNoFieldName);
      EXPECT_EQ(dev.MessageBoxes().back().type, MB_OK | MB_ICONHAND);
      EXPECT_EQ(dlg.m_listColumns.GetItemCount(), withUnnamedRow ? 1 : 0);
    });
    dev.Key(VK_ESCAPE);  // the Back key cancels the field list
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(std::filesystem::is_empty(files.Documents()));
  }
}

TEST_F(FieldList, NoToTheQuestionAndTheActionKeyLeaveEverything) {
  CFieldList dlg;
  dev.Key('1').Type("A").Key(VK_F1);
  dev.Answer(IDNO).Key('4');
  // The action key must not act as Ok here. If it asked the question again, the count of two boxes
  // below would be wrong.
  dev.Key(VK_RETURN);
  // The menu reaches the same commands: Column > Ok, answered No.
  dev.Answer(IDNO).Key(VK_F1).Key('4');
  dev.Then([&] {
    EXPECT_TRUE(dlg.IsModalRunning());
    EXPECT_EQ(Rows(dlg.m_listColumns), (std::vector<std::pair<CString, CString>>{{u"A", u"TEXT"}}));
    EXPECT_EQ(dev.MessageBoxes().size(), 2u);
  });
  dev.Key(VK_F2);  // Cancel
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(StockPath()));
}

TEST_F(FieldList, DeleteSelectsRowZeroAndEmptiesCleanly) {
  CFieldList dlg;
  dev.Key('2').Key('3');  // nothing to delete or modify: no dialog opens
  dev.Then([&] {
    for (const char16_t* name : {u"a", u"b", u"c"}) AddRow(dlg.m_listColumns, name, u"TIME");
    // The row state and the selection mark are set separately, and the tests check both after a
    // deletion, so both are moved to row 2 here.
    dlg.m_listColumns.SetItemState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    dlg.m_listColumns.SetSelectionMark(2);
  });
  dev.Key('E');
  dev.Then([&] {
    EXPECT_EQ(Rows(dlg.m_listColumns), (std::vector<std::pair<CString, CString>>{{u"a", u"TIME"}, {u"b", u"TIME"}}));
    EXPECT_EQ(dlg.m_listColumns.GetSelectionMark(), 0);
    EXPECT_EQ(dlg.m_listColumns.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);
  });
  // Row 0 is selected again after the first deletion, so the second 2 removes b without a move in
  // between.
  dev.Key('2').Key('2');
  dev.Then([&] {
    EXPECT_EQ(dlg.m_listColumns.GetItemCount(), 0);
    EXPECT_EQ(dlg.m_listColumns.GetSelectionMark(), -1);
  });
  dev.Key('2').Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(FieldList, CancelledColumnDialogChangesNoRow) {
  CFieldList dlg;
  dev.Key('1').Type("Keep").Key(VK_F1);
  // The row just added is the selected one, so R opens Keep. The typed XYZ must be lost with the
  // Cancel.
  dev.Key('R').Type("XYZ").Key(VK_F2);   // Modify, then Cancel
  dev.Key('1').Type("Gone").Key(VK_F2);  // Add, then Cancel
  dev.Then([&] { EXPECT_EQ(Rows(dlg.m_listColumns), (std::vector<std::pair<CString, CString>>{{u"Keep", u"TEXT"}})); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(FieldList, AnExistingDatabaseIsReplacedOnlyOnYes) {
  testing_pdb::PdbBuilder old;
  old.name = "Stock";
  old.fields = {{PDB_TEXT, "Old", 10, 0}};
  const Bytes oldBytes = old.Build();
  std::ofstream(StockPath(), std::ios::binary)
      .write(reinterpret_cast<const char*>(oldBytes.data()), static_cast<std::streamsize>(oldBytes.size()));
  // Left open by an earlier screen, without sharing.
  ASSERT_TRUE(app.m_database.OpenDatabase(CString::FromUtf8(StockPath())));

  CFieldList dlg;
  dev.Then([&] { AddRow(dlg.m_listColumns, u"N", u"TRUE/FALSE"); });
  // Yes to creating, then No to replacing: the old bytes must be unchanged and the database still
  // open.
  dev.Answer(IDYES).Answer(IDNO).Key('4');
  dev.Then([&] {
    EXPECT_TRUE(dlg.IsModalRunning());
    EXPECT_EQ(ReadFile(StockPath()), oldBytes);
    EXPECT_TRUE(app.m_database.IsOpen());
  });
  dev.Answer(IDYES).Answer(IDYES).Answer(IDOK).Key('4');
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The first attempt leaves two boxes and the second three, which puts the success message at
  // index 4.
  ASSERT_EQ(dev.MessageBoxes().size(), 5u);
  EXPECT_EQ(dev.MessageBoxes()[1].text, kReplaceQuestion);
  EXPECT_EQ(dev.MessageBoxes()[1].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(dev.MessageBoxes()[4].text, kCreated);
  const Bytes file = ReadFile(StockPath());
  // One column needs 4 bytes for the count and its offset, then 6 + 1 + 1 for the definition of N.
  ASSERT_EQ(file.size(), pdb::kHeaderSize + 4u + 8u);
  // The definition starts at 4 with its type word, high byte first, so the type itself is in byte
  // 5.
  EXPECT_EQ(file[pdb::kHeaderSize + 5], PDB_BOOLEAN);
}

TEST_F(FieldList, ColumnsThatDoNotFitAreRefusedWithNothingWritten) {
  CFieldList dlg;
  dev.Then([&] {
    // 250 definitions of 6 + 255 + 1 bytes: over 65,535 bytes.
    for (int i = 0; i < 250; ++i) AddRow(dlg.m_listColumns, CString(u'n', 255), u"TEXT");
  });
  dev.Answer(IDYES).Answer(IDOK).Key('4');
  dev.Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(dev.MessageBoxes()[1].type, MB_OK | MB_ICONHAND);
    EXPECT_FALSE(dev.MessageBoxes()[1].text.IsEmpty());
    EXPECT_EQ(dlg.m_listColumns.GetItemCount(), 250);
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(StockPath()));
}

// A name is stored as typed or not at all: the file keeps one byte per
// character, so a name with a character above U+00FF is refused with the reason.
TEST_F(FieldList, NamesBeyondLatin1AreRefusedWithTheReason) {
  CFieldList dlg;
  dev.Then([&] {
    // U+00E9 fits in one byte, so this row is acceptable and the message must name the second row
    // instead.
    AddRow(dlg.m_listColumns, u"Caf\u00E9", u"TEXT");
    AddRow(dlg.m_listColumns, u"\u03A9mega\u20AC", u"NUMBER");
  });
  dev.Answer(IDYES).Answer(IDOK).Key('4');
  dev.Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(dev.MessageBoxes()[1].type, MB_OK | MB_ICONHAND);
    // The name has two characters that do not fit, and the message reports the first, U+03A9, not
    // U+20AC.
    EXPECT_EQ(dev.MessageBoxes()[1].text,
              CString(u"The field name [\u03A9mega\u20AC] cannot be stored: the character U+03A9 is not one of U+0000 "
                      u"to U+00FF"));
    EXPECT_TRUE(dlg.IsModalRunning());
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(StockPath()));
}

class FieldListOnFailingDisk : public FieldList, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is the index, counted from 0, of the file system change that fails.
  FaultFileSystem fs{GetParam(), false};
};

// Which change fails: 0 the creation of the file, 1 the header's write, 2 the schema's.
TEST_P(FieldListOnFailingDisk, AFailedCreationIsReportedAndLeavesNoFile) {
  // A second device over the same folders, but with the failing file system, is put in force for
  // this test. The scope is declared last so that it ends before the device it refers to.
  platform::Device device(files.Documents(), files.Root(), fs);
  platform::ScopedDevice scope(device);
  CFieldList dlg;
  dev.Then([&] { AddRow(dlg.m_listColumns, u"Id", u"TEXT"); });
  dev.Answer(IDYES).Answer(IDOK).Key('4');
  dev.Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(dev.MessageBoxes()[1].text, CString(u"The database could not be created."));
    EXPECT_EQ(dev.MessageBoxes()[1].type, MB_OK | MB_ICONHAND);
    EXPECT_TRUE(dlg.IsModalRunning()) << "the rows stay for another try";
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Shows that the chosen change was really reached and the failure came from it.
  EXPECT_TRUE(fs.fired());
  // With 1 and 2 the file has already been created when the write fails, so the partial file must
  // be removed again.
  EXPECT_FALSE(std::filesystem::exists(StockPath()));
}

INSTANTIATE_TEST_SUITE_P(EachChange, FieldListOnFailingDisk, ::testing::Values(0, 1, 2));

class ColumnDialog : public ScreenTest {};

TEST_F(ColumnDialog, StartsFromTheCallersValuesAndGivesThemBack) {
  // An empty type stands for a new column: the box then shows TEXT, and OK returns TEXT instead of
  // the empty string.
  struct {
    const char16_t* name;
    const char16_t* type;
    const char16_t* shownType;
  } cases[] = {{u"", u"", u"TEXT"}, {u"Price", u"NUMBER", u"NUMBER"}, {u"When", u"DATE/TIME", u"DATE/TIME"}};
  for (const auto& c : cases) {
    CColInfoDlg dlg;
    dlg.m_strColumnName = c.name;
    dlg.m_strDataType = c.type;
    dev.Then([&] {
      EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(IDC_EDIT_COLUMN_NAME));
      EXPECT_EQ(dlg.m_comboDataType.GetCount(), 6);
      CString shown;
      dlg.m_comboDataType.GetLBText(dlg.m_comboDataType.GetCurSel(), shown);
      EXPECT_EQ(shown, CString(c.shownType));
    });
    dev.Key(VK_F1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strColumnName, CString(c.name));
    EXPECT_EQ(dlg.m_strDataType, CString(c.shownType));
  }
}

TEST_F(ColumnDialog, BackDeletesInTheNameOnlyAndNeverCloses) {
  CColInfoDlg dlg;
  dlg.m_strColumnName = u"Qty";
  dev.Key(VK_BACK).Then(
      [&] { EXPECT_EQ(dlg.GetDlgItem(IDC_EDIT_COLUMN_NAME)->GetWindowTextString(), CString(u"Qt")); });
  // The first Back leaves Q, Escape deletes that too, and the last Back has nothing to delete.
  // None of them may close the dialog, although Escape cancels the field list itself.
  dev.Keys({VK_BACK, VK_ESCAPE, VK_BACK});      // the third finds the edit empty
  dev.Key(VK_DOWN).Key(VK_RIGHT).Key(VK_BACK);  // on the combo box: nothing
  dev.Then([&] {
    EXPECT_TRUE(dlg.IsModalRunning());
    EXPECT_FALSE(dlg.m_bNameHasFocus);
    EXPECT_EQ(dlg.m_comboDataType.GetCurSel(), 1);
  });
  // Up returns to the name so that Sum really changes the edit. Without that change the check for
  // Qty after Cancel would prove little.
  dev.Key(VK_UP).Type("Sum").Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_strColumnName, CString(u"Qty")) << "Cancel takes nothing from the controls";
  EXPECT_TRUE(dev.MessageBoxes().empty());
}

TEST_F(ColumnDialog, LabelsShowWholeAndNamesStopAtTheLongestAFieldHolds) {
  CColInfoDlg dlg;
  dev.Then([&] {
    EXPECT_TRUE(ScreenShows("Column Name :")) << dev.Text();
    EXPECT_TRUE(ScreenShows("Datatype :")) << dev.Text();
  });
  // Typing 260 characters is no error. The last five are dropped and OK still works.
  dev.Type(std::string(260, 'x')).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strColumnName.GetLength(), 255);
}

}  // namespace
