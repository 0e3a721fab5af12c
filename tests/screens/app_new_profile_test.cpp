#include "app/new_profile.h"
#include "engine/pdb_database.h"
#include "list_fixture.h"
#include "platform/ui/edit.h"
#include "resources/resource.h"

namespace {

using NewProfile = ListTest;

const CString kNotAvailable(u"Database Name is not available");

CEdit* NameEdit(CDialog& dlg) { return dynamic_cast<CEdit*>(dlg.GetDlgItem(IDC_EDIT_DATABASE_NAME)); }

// Every name that is empty, blank, or would leave "\My Documents\" or hold a
// character no file name can is refused, and nothing is made.
TEST_F(NewProfile, RefusedNamesShowTheMessageAndStay) {
  const std::string tooLong(252, 'x');  // 256 bytes with ".pdb"
  const std::string refused[] = {"",   "   ", "a/b",   "a\\b", "..", "x..y", "..\\up", "c:d",
                                 "a*", "q?",  "say\"", "<a",   "b>", "p|q",  tooLong};
  for (const std::string& name : refused) {
    CNewProfile dlg;
    dev.Type(name).Key(VK_F1).Then([&] {
      ASSERT_FALSE(dev.MessageBoxes().empty());
      const ui::MessageBoxInfo& box = dev.MessageBoxes().back();
      EXPECT_EQ(box.text, kNotAvailable) << name;
      EXPECT_EQ(box.caption, CString(u"Quorva"));
      EXPECT_EQ(box.type & (MB_TYPEMASK | MB_ICONMASK), static_cast<UINT>(MB_OK));
      EXPECT_TRUE(ScreenShows("Enter Table Name :")) << "the dialog stays";
      EXPECT_EQ(NameEdit(dlg)->GetWindowTextString().ToUtf8(), name) << "the text is left as typed";
    });
    dev.Answer(IDOK);  // for the box above, which the script meets before this step
    dev.Key(VK_F2);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << name;
  }
  EXPECT_EQ(dev.MessageBoxes().size(), std::size(refused));
  EXPECT_TRUE(std::filesystem::is_empty(files.Documents()));
  EXPECT_TRUE(app.m_strNewDatabaseName.IsEmpty());
}

// The header keeps the name one byte a character: a name with a character
// above U+00FF would be stored as another, so it is refused with the reason.
TEST_F(NewProfile, NamesBeyondLatin1AreRefusedWithTheReason) {
  CNewProfile dlg;
  dev.Then([&] { NameEdit(dlg)->SetWindowText(CString(u"\u65E5\u672C")); }).Key(VK_F1).Then([&] {
    ASSERT_FALSE(dev.MessageBoxes().empty());
    EXPECT_EQ(dev.MessageBoxes().back().text,
              kNotAvailable + u"\n\nThe character U+65E5 cannot be stored (only U+0000 to U+00FF can).");
    EXPECT_TRUE(ScreenShows("Enter Table Name :")) << "the dialog stays";
  });
  dev.Answer(IDOK);
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(std::filesystem::is_empty(files.Documents()));
  EXPECT_TRUE(app.m_strNewDatabaseName.IsEmpty());
}

TEST(DatabaseName, AcceptsWhatNamesAFileInTheDocumentsFolder) {
  TestDevice files;
  for (const char16_t* name : {u"Stock", u"My Table", u"a.b", u"Ünïcødé", u"x-y_z (2)", u".", u"a.", u"#1"})
    EXPECT_TRUE(IsAcceptableDatabaseName(CString(name))) << CString(name).ToUtf8();
  // Characters no keypad types but a paste could bring.
  for (const char16_t* name : {u"tab\there", u"line\nbreak", u"nul\x01", u"del\x7f", u"esc\x1b"})
    EXPECT_FALSE(IsAcceptableDatabaseName(CString(name))) << CString(name).ToUtf8();
  EXPECT_TRUE(IsAcceptableDatabaseName(CString(std::u16string(251, u'x'))));
  EXPECT_FALSE(IsAcceptableDatabaseName(CString(std::u16string(252, u'x'))));
}

// Only a database may be replaced: a folder, a file that is not a database, or a
// link to a folder of that name makes the name unavailable, and nothing changes.
TEST_F(NewProfile, NamesOfAFolderOrAFileThatIsNoDatabaseAreNotAvailable) {
  std::filesystem::create_directory(files.Documents("Folder.pdb"));
  WriteFileBytes(files.Documents("Notes.pdb"), {'n', 'o', 't', 'e', 's'});
  std::filesystem::create_directory(files.Documents("real"));
  std::filesystem::create_directory_symlink(files.Documents("real"), files.Documents("Link.pdb"));
  for (const char* name : {"Folder", "Notes", "Link"}) {
    CNewProfile dlg;
    dev.Type(name).Key(VK_F1).Then([&] {
      ASSERT_FALSE(dev.MessageBoxes().empty()) << name;
      EXPECT_EQ(dev.MessageBoxes().back().text, kNotAvailable) << name;
      EXPECT_TRUE(ScreenShows("Enter Table Name :")) << name << ": the dialog stays, no field list";
    });
    dev.Answer(IDOK);
    dev.Key(VK_F2);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(files.Documents("Folder.pdb")));
  EXPECT_EQ(ReadFileBytes(files.Documents("Notes.pdb")).size(), 5u);
  EXPECT_TRUE(app.m_strNewDatabaseName.IsEmpty());
}

TEST_F(NewProfile, TrimmedNameGoesToTheFieldListWhoseCancelEndsThisDialogToo) {
  CNewProfile dlg;
  dev.Type("  Stock  ").Key(VK_F1).Then([&] {
    EXPECT_TRUE(ScreenShows("Field Name")) << "the field list is open\n" << dev.Text();
    EXPECT_EQ(app.m_strNewDatabaseName, CString(u"Stock"));
  });
  dev.Key(VK_F2);  // the field list's Cancel
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_strName, CString(u"  Stock  "));
  EXPECT_TRUE(dev.MessageBoxes().empty());
  EXPECT_FALSE(Exists("Stock.pdb"));
}

TEST_F(NewProfile, BackKeyDeletesOneCharacterAndNeverCloses) {
  CNewProfile dlg;
  dev.Type("abc").Key(VK_BACK).Then([&] { EXPECT_EQ(NameEdit(dlg)->GetWindowTextString(), CString(u"ab")); });
  dev.Key(VK_ESCAPE).Key(VK_BACK).Key(VK_BACK).Key(VK_ESCAPE).Then([&] {
    EXPECT_TRUE(NameEdit(dlg)->GetWindowTextString().IsEmpty());
    EXPECT_TRUE(ScreenShows("Enter Table Name :"));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(NewProfile, ActionKeyActsAsOk) {
  CNewProfile dlg;
  dev.Answer(IDOK).Key(VK_RETURN).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].text, kNotAvailable);
  });
  dev.Type("Notes").Key(VK_RETURN).Then([&] { EXPECT_TRUE(ScreenShows("Field Name")); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The whole road from the list: name, column, Ok; the list is filled again
// with row 0 selected.
TEST_F(NewProfile, NewDatabaseFromTheListCreatesTheFileAndRefreshesTheList) {
  MakeDatabase("Old.pdb", "Old");
  MakeDatabase("Other.pdb", "Other");
  CQuorvaDlg dlg;
  dev.Key(VK_DOWN);
  dev.Key(VK_F1).Key(VK_RETURN);                                   // New Database
  dev.Type("  Stock ").Key(VK_F1);                                 // Ok
  dev.Key('1').Type("Item").Key(VK_F1);                            // Add Column, TEXT
  dev.Key('1').Type("Qty").Key(VK_DOWN).Key(VK_RIGHT).Key(VK_F1);  // Add Column, NUMBER
  dev.Answer(IDYES).Answer(IDOK).Key('4');                         // create, "New Database created Successfully "
  dev.Then([&] {
    ASSERT_TRUE(Exists("Stock.pdb")) << dev.Text();
    EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 3);
    EXPECT_EQ(Selected(dlg.m_listDatabases), 0);
    std::vector<std::string> names = Column(dlg.m_listDatabases, 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "Stock"), names.end());
  });
  dev.Key(VK_F2);
  dlg.DoModal();

  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(CString(u"\\My Documents\\Stock.pdb"), CFile::modeRead));
  ASSERT_EQ(db.m_nFieldCount, 2);
  EXPECT_EQ(db.GetFieldName(0), CString(u"Item"));
  EXPECT_EQ(db.GetFieldType(0), PDB_TEXT);
  EXPECT_EQ(db.GetFieldName(1), CString(u"Qty"));
  EXPECT_EQ(db.GetFieldType(1), PDB_DOUBLE);
}

TEST_F(NewProfile, CancelKeepsTheRememberedRowAndTheRows) {
  MakeDatabase("a.pdb", "A");
  MakeDatabase("b.pdb", "B");
  CQuorvaDlg dlg;
  std::vector<std::string> rows;
  dev.Key(VK_DOWN).Then([&] { rows = Column(dlg.m_listDatabases, 1); });
  dev.Key('1').Type("x").Key(VK_F2).Then([&] {
    EXPECT_EQ(Column(dlg.m_listDatabases, 1), rows);
    EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
  });
  dev.Key('W').Type("y").Key(VK_F1).Key(VK_F2).Then([&] {  // through to the field list, cancelled there
    EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// An existing database of the same name is asked about before it is replaced.
TEST_F(NewProfile, ExistingNameIsAskedAboutAndNoKeepsTheFile) {
  MakeDatabase("Stock.pdb", "Stock");
  const auto before = ReadFile(files.Documents("Stock.pdb"));
  CQuorvaDlg dlg;
  dev.Key('1').Type("Stock").Key(VK_F1).Key('1').Type("Other").Key(VK_F1);
  dev.Answer(IDYES).Answer(IDNO).Key('4').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    const ui::MessageBoxInfo& box = dev.MessageBoxes()[1];
    EXPECT_EQ(box.text, CString(u"A database of this name already exists. Replace it?"));
    EXPECT_EQ(box.caption, CString(u"Quorva"));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(ReadFile(files.Documents("Stock.pdb")), before);
    EXPECT_TRUE(ScreenShows("Other")) << "still in the field list";
  });
  // Yes replaces it, also while the program holds it open.
  dev.Then([&] { ASSERT_TRUE(app.m_database.OpenDatabase(CString(u"\\My Documents\\Stock.pdb"))); });
  dev.Answer(IDYES).Answer(IDYES).Answer(IDOK).Key('4').Then([&] {
    EXPECT_EQ(dev.MessageBoxes().back().text, CString(u"New Database created Successfully "));
    EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 1);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(CString(u"\\My Documents\\Stock.pdb"), CFile::modeRead));
  EXPECT_EQ(db.GetFieldName(0), CString(u"Other"));
}

}  // namespace
