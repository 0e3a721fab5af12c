#include "browse_fixture.h"
#include "support/scoped_env.h"

namespace {

using BrowseTools = BrowseTest;

// The grid's current cell.
std::pair<int, int> Current(CViewDlg& dlg) { return {dlg.m_grid.m_nCurrentRow, dlg.m_grid.m_nCurrentColumn}; }

TEST_F(BrowseTools, AddAndModifyRecordWriteTheFileAndTheGridRow) {
  MakeLetters(2, 2);
  CViewDlg dlg;
  dev.Key(VK_RIGHT).Key('1');  // Add Record from cell (0, 1)
  dev.Type("new").Key(VK_DOWN).Type("row").Answer(IDYES).Key(VK_F1);
  dev.Then([&] {
    EXPECT_EQ(Column(dlg.m_grid, 0), (std::vector<std::string>{"A1", "A2", "new"}));
    EXPECT_EQ(dlg.m_grid.m_nRowCount, 3);
    EXPECT_EQ(Current(dlg), std::make_pair(2, 0));  // the new record, field 0
  });
  dev.Key(VK_UP).Key(VK_RIGHT).Key('E');  // Modify Record (the letter key) on (1, 1): the form starts at field 0
  dev.Type(" changed").Answer(IDYES).Key(VK_F1);
  dev.Then([&] {
    EXPECT_EQ(Column(dlg.m_grid, 0), (std::vector<std::string>{"A1", "A2 changed", "new"}));
    EXPECT_EQ(Current(dlg), std::make_pair(1, 0));
  });
  dev.Key(VK_RIGHT).Key('1').Type("dropped").Key(VK_F2);  // Cancel keeps the current cell
  dev.Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nRowCount, 3);
    EXPECT_EQ(Current(dlg), std::make_pair(1, 1));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  CPDBDatabase& db = app.m_database;
  ASSERT_EQ(db.GetRecordCount(), 3);
  EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(1), 0, FieldText::kFull), CString(u"A2 changed"));
  EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(2), 0, FieldText::kFull), CString(u"new"));
}

TEST_F(BrowseTools, CommandsThatNeedARecordDoNothingInAnEmptyTable) {
  MakeTable("empty.pdb", "Empty", {u"Name"}, {});
  CViewDlg dlg;
  dev.Keys({'2', VK_F3});  // no current record: Modify and the Talk key do nothing
  dev.Then([&] {
    dlg.SendMessage(WM_COMMAND, ID_OPEN_URL);
    dlg.SendMessage(WM_COMMAND, ID_SEND_MAIL);
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_TRUE(dev.MessageBoxes().empty());
  });
  dev.Answer(IDOK).Key('8').Type("x").Key(VK_F1);  // Find in an empty table: not found
  dev.Then([&] { EXPECT_EQ(dev.MessageBoxes().size(), 1u); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseTools, FindAndFindNextMoveTheCurrentCellUntilNotFound) {
  MakeTable("animals.pdb", "Animals", {u"Name", u"Note"},
            {{u"cat", u"x"}, {u"dog", u"tomcat"}, {u"bird", u"cat food"}});
  CViewDlg dlg;
  std::vector<std::pair<int, int>> visits;
  auto visit = [&] { visits.push_back(Current(dlg)); };
  dev.Key('8').Type("CAT").Key(VK_F1).Then(visit);  // all fields, any case
  dev.Key('9').Then(visit).Key('C').Then(visit);
  dev.Answer(IDOK).Key('9');  // past the last match
  dev.Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Not Found. \nQuorva finished searching database. "));
    EXPECT_EQ(Current(dlg), std::make_pair(2, 1));  // unchanged
  });
  dev.Key('9');  // Find Next does nothing until the next Find
  dev.Then([&] { EXPECT_EQ(dev.MessageBoxes().size(), 1u); });
  // One field, whole word, from the cursor (record 2, field 1): "cat food" in Note.
  dev.Key('8').Type("cat").Keys({VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_SPACE, VK_DOWN, VK_SPACE});
  dev.Key(VK_F1).Then(visit);
  dev.Key('8').Key(VK_F2);  // Cancel: nothing moves
  dev.Then(visit);
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(visits, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {2, 1}, {2, 1}}));
}

TEST_F(BrowseTools, RecordNumberAndArithmeticComeBackToTheRightCell) {
  MakeLetters(3, 4);
  CViewDlg dlg;
  dev.Key('5').Type("3").Key(VK_F1);
  dev.Then([&] { EXPECT_EQ(Current(dlg), std::make_pair(2, 0)); });
  dev.Keys({VK_RIGHT, VK_RIGHT});
  dev.Key('D').Type("9").Answer(IDOK).Key(VK_F1).Key(VK_F2);  // refused, then Cancel
  dev.Then([&] {
    EXPECT_EQ(Current(dlg), std::make_pair(2, 2));
    dlg.SendMessage(WM_COMMAND, ID_ARITHMETIC);
  });
  dev.Then([&] {
    EXPECT_TRUE(ScreenShows("Select Column Name :")) << dev.Text();
    EXPECT_TRUE(ScreenShows("C")) << dev.Text();  // the current field is the column shown
  });
  dev.Key(VK_F2);
  dev.Then([&] { EXPECT_EQ(Current(dlg), std::make_pair(2, 2)); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseTools, FieldActionsHandOneSafeOperandToOneProgram) {
  MakeTable("contacts.pdb", "Contacts", {u"Site", u"Mail", u"Phone"},
            {{u"example.org/a b", u"me@example.org", u"+1 (555) 010-99"}, {u"-o/tmp/x", u"", u"none"}});
  ScopedEnv browser("BROWSER", nullptr);
  launcher.onRun = [&] { EXPECT_TRUE(dev.Suspended()); };
  CViewDlg dlg;
  dev.Then([&] { dlg.SendMessage(WM_COMMAND, ID_OPEN_URL); });
  dev.Key(VK_RIGHT).Then([&] { dlg.SendMessage(WM_COMMAND, ID_SEND_MAIL); });
  dev.Key(VK_RIGHT).Key(VK_F3);  // the Talk key
  dev.Key(VK_DOWN).Answer(IDOK).Key(VK_F3);  // no digits: nothing to call
  dev.Keys({VK_LEFT, VK_LEFT}).Answer(IDOK).Then([&] { dlg.SendMessage(WM_COMMAND, ID_OPEN_URL); });
  dev.Then([&] {
    EXPECT_EQ(launcher.runs, (std::vector<platform::LaunchTarget>{{"xdg-open", "http://example.org/a%20b"},
                                                                  {"xdg-open", "mailto:me@example.org"},
                                                                  {"xdg-open", "tel:155501099"}}));
    // "none" and "-o/tmp/x" are refused, and the user is told each time.
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    for (const auto& box : dev.MessageBoxes()) {
      EXPECT_EQ(box.text, CString(u"No program could be opened for this field."));
      EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONASTERISK);
    }
    EXPECT_EQ(Current(dlg), std::make_pair(1, 0));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
