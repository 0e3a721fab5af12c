/*
 * Drives the search, record number and arithmetic dialogs, then the search loop behind Find Next,
 * against small databases built for each test. Keys, answers and checks are queued on dev first,
 * and DoModal then plays them, so the Then lambdas run while the dialog is open. Each script
 * therefore has to end with a key that closes the dialog, and an Answer is queued ahead of the key
 * that raises its message box. Expectations after DoModal see what the dialog left behind.
 */
#include <cstring>

#include "resources/resource.h"
#include "tools/arithmetic.h"
#include "tools/goto_dlg.h"
#include "tools/search_dlg.h"
#include "tools/search_run.h"
#include "tools_fixture.h"

using namespace testing_pdb;

namespace {

// Record i holds "Book i", a price that cycles through 1.5, 2.5 and 5, and 100 * (i + 1) pages.
// The arithmetic test relies on the default three: prices sum to 9 and average 3, pages sum to 600
// and average 200. Books(0) keeps the three fields but has no records.
PdbBuilder Books(int records = 3) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 40}, {PDB_DOUBLE, "Price"}, {PDB_LONG, "Pages"}};
  const double prices[] = {1.5, 2.5, 5};
  for (int i = 0; i < records; ++i) {
    b.records.push_back(Record({Text("Book " + std::to_string(i)), Double(prices[i % 3]), U32(100u * (i + 1))}));
  }
  return b;
}

class SearchDialog : public ToolsTest {
 protected:
  void SetUp() override {
    Open(Books());
    state.Reset();
    dlg.m_pSearch = &state;
  }
  // Declared before dlg, so it is destroyed after the dialog that points to it.
  SearchState state;
  CSearchDlg dlg;
};

TEST_F(SearchDialog, OkWritesTheTextFieldAndOptions) {
  dev.Then([&] {
    // "All Fields" comes first, then the three fields, so a field's position in the combo is its
    // index plus one.
    EXPECT_EQ(dlg.m_comboFields.GetCount(), 4);
    EXPECT_EQ(dlg.m_comboFields.GetCurSel(), 0);
    for (const char* text : {"Search For :", "Options :", "All Fields", "Case Sensitive", "Begin With",
                             "Whole Word Only", "From Cursor Position"}) {
      EXPECT_TRUE(ScreenShows(text)) << text << "\n" << dev.Text();
    }
    EXPECT_EQ(dev.Row(15).substr(0, 6), "F1 OK ");
  });
  dev.Answer(IDOK).Key(VK_F1);  // nothing typed yet
  dev.Then([&] {
    EXPECT_EQ(Boxes(), std::vector<CString>{u"Enter string for Search"});
    EXPECT_EQ(dev.MessageBoxes().back().type & MB_ICONMASK, MB_ICONHAND);
  });
  dev.Type("Bx").Key(VK_BACK).Type("ook 1");    // Back in the edit deletes a character
  // Two steps right from "All Fields" reach position 2, which is field 1.
  dev.Key(VK_DOWN).Keys({VK_RIGHT, VK_RIGHT});  // field 1, "Price"
  dev.Key(VK_DOWN).Key(VK_SPACE);               // Case Sensitive
  // Two steps down pass over Begin With, which has to stay FALSE.
  dev.Keys({VK_DOWN, VK_DOWN}).Key(VK_SPACE);   // Whole Word Only
  dev.Key(VK_RETURN);                           // the action key does nothing
  dev.Then([&] { EXPECT_TRUE(dlg.IsModalRunning()); });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(state.strText, CString(u"Book 1"));
  EXPECT_EQ(std::make_tuple(state.bAllFields, state.nColumn), std::make_tuple(FALSE, 1));
  EXPECT_EQ(std::make_tuple(state.bCaseSensitive, state.bBeginWith, state.bWholeWord, state.bFromCursor),
            std::make_tuple(TRUE, FALSE, TRUE, FALSE));
  // OK puts the position just before field 0 of record 0, so that a match in the very first field
  // is not skipped.
  EXPECT_EQ(std::make_tuple(state.nRecord, state.nField), std::make_tuple(0, -1));
}

TEST_F(SearchDialog, ShowsTheStateAndBackClosesFromTheOptions) {
  state.bAllFields = FALSE;
  state.nColumn = 2;
  state.bBeginWith = TRUE;
  state.bFromCursor = TRUE;
  dev.Then([&] {
    // Field 2 sits at position 3, after the "All Fields" entry.
    EXPECT_EQ(dlg.m_comboFields.GetCurSel(), 3);
    EXPECT_TRUE(ScreenShows("Pages")) << dev.Text();
    EXPECT_TRUE(ScreenShows("[x] Begin With")) << dev.Text();
    EXPECT_TRUE(ScreenShows("[ ] Whole Word Only")) << dev.Text();
  });
  dev.Type("  ");  // blanks are a text to search for, but Back leaves the edit first
  dev.Key(VK_DOWN).Key(VK_BACK);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(state.strText.IsEmpty());  // Cancel writes nothing
  // Still the value from Reset; OK would have stored -1.
  EXPECT_EQ(state.nField, 0);
}

// A short terminal: the focused check box is brought on screen.
class SmallSearchDialog : public ToolsTest {
 protected:
  SmallSearchDialog() : ToolsTest(34, 10) {}
  void SetUp() override {
    Open(Books());
    state.Reset();
    dlg.m_pSearch = &state;
  }
  // The first screen row containing the text, or -1 when it is scrolled out of sight. The bound of
  // 10 matches the height given to the constructor.
  int RowOf(const char* text) {
    for (int y = 0; y < 10; ++y)
      if (dev.Row(y).find(text) != std::string::npos) return y;
    return -1;
  }
  SearchState state;
  CSearchDlg dlg;
};

TEST_F(SmallSearchDialog, MovingDownBringsTheLastOptionOnScreen) {
  dev.Then([&] { EXPECT_EQ(RowOf("From Cursor Position"), -1) << dev.Text(); });
  // Five steps lead from the edit past the field combo to the fourth check box. The "x" is needed
  // because F1 refuses an empty text.
  dev.Type("x").Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}).Key(VK_SPACE).Then([&] {
    const int row = RowOf("[x] From Cursor Position");
    EXPECT_GT(row, 0) << dev.Text();
    EXPECT_LT(row, 9) << "above the soft-key bar\n" << dev.Text();
  });
  dev.Keys({VK_UP, VK_UP, VK_UP, VK_UP, VK_UP}).Then([&] { EXPECT_EQ(RowOf("Search For :"), 1) << dev.Text(); });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(state.bFromCursor, TRUE);
}

class GotoDialog : public ToolsTest {};

TEST_F(GotoDialog, AcceptsOnlyRecordsThatExist) {
  Open(Books(10));
  struct {
    std::string typed;
    // Valid numbers run from 1 to the record count, here 10, and leading zeros are accepted. The
    // 23-digit entry exceeds a 64-bit integer and must be refused, not wrapped round to a valid
    // number.
    bool accepted;
  } cases[] = {{"1", true},  {"10", true}, {"0", false}, {"11", false}, {"", false}, {"99999999999999999999999", false},
               {"007", true}};
  for (const auto& c : cases) {
    CGotoDlg dlg;
    if (!c.accepted) dev.Answer(IDOK);
    dev.Type(c.typed).Key(VK_RETURN);  // the action key checks as "Ok" does
    if (!c.accepted) {
      dev.Then([&] {
        EXPECT_EQ(Boxes().back(), CString(u"Specified Record does not exits"));
        EXPECT_TRUE(ScreenShows("Record Number :")) << dev.Text();
      });
      dev.Key(VK_F2);  // only Cancel gets out
    }
    // Read before DoModal plays the script, since the boxes pile up over the cases: a refused
    // number adds one, an accepted one none.
    const size_t boxes = dev.MessageBoxes().size();
    EXPECT_EQ(dlg.DoModal(), c.accepted ? IDOK : IDCANCEL) << c.typed;
    EXPECT_EQ(dev.MessageBoxes().size(), boxes + (c.accepted ? 0 : 1));
    if (c.accepted) {
      // The text is kept as typed, so "007" stays "007".
      EXPECT_EQ(dlg.m_strRecordNumber, CString::FromUtf8(c.typed));
    }
  }
}

TEST_F(GotoDialog, EveryNumberIsRefusedWithoutRecordsAndBackClosesAtOnce) {
  Open(Books(0));
  CGotoDlg dlg;
  dev.Answer(IDOK).Type("1").Key(VK_F1);
  dev.Then([&] { EXPECT_EQ(Boxes(), std::vector<CString>{u"Specified Record does not exits"}); });
  dev.Key(VK_BACK);  // closes, though the edit holds text
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The typed text is in the member even after a cancel, so only the result of DoModal tells
  // whether the number was accepted.
  EXPECT_EQ(dlg.m_strRecordNumber, CString(u"1"));
}

class ArithmeticDialog : public ToolsTest {
 protected:
  std::vector<CString> Values(CArithmetic& dlg) {
    std::vector<CString> v;
    // The order here fixes the order of the expected lists: maximum, minimum, sum, average.
    for (UINT id : {IDC_STATIC_MAXIMUM, IDC_STATIC_MINIMUM, IDC_STATIC_SUM, IDC_STATIC_AVERAGE}) {
      v.push_back(dlg.GetDlgItem(static_cast<int>(id))->GetWindowTextString());
    }
    return v;
  }
};

TEST_F(ArithmeticDialog, RecomputesOnEveryChoiceAndOnlySoftKeysClose) {
  Open(Books());
  CArithmetic dlg;
  // A plain field index: this combo has no "All Fields" entry, so position and field agree.
  dlg.m_nInitialColumn = 1;
  dev.Then([&] {
    EXPECT_EQ(dlg.m_comboColumns.GetCount(), 3);  // every field, whatever its type
    EXPECT_EQ(Values(dlg), (std::vector<CString>{u"5.00", u"1.50", u"9.00", u"3.00"}));
    EXPECT_TRUE(ScreenShows("Maximum :   5.00")) << dev.Text();
    EXPECT_TRUE(ScreenShows("Average :   3.00")) << dev.Text();
    EXPECT_GT(dev.BusyCount(), 0);
  });
  dev.Key(VK_RIGHT);
  dev.Then([&] { EXPECT_EQ(Values(dlg), (std::vector<CString>{u"300.00", u"100.00", u"600.00", u"200.00"})); });
  dev.Keys({VK_LEFT, VK_LEFT});  // the TEXT column
  dev.Then([&] { EXPECT_EQ(Values(dlg), (std::vector<CString>{u"", u"", u"", u""})); });
  // Back closes the other two dialogs, but not this one.
  dev.Keys({VK_BACK, VK_ESCAPE}).Key(VK_RETURN).Key(VK_RETURN);  // Enter opens and closes the list
  dev.Then([&] { EXPECT_TRUE(dlg.IsModalRunning()); });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);

  CArithmetic again;
  again.m_nInitialColumn = 7;  // no such field: nothing chosen, nothing shown
  dev.Then([&] {
    EXPECT_EQ(again.m_comboColumns.GetCurSel(), -1);
    EXPECT_EQ(Values(again), (std::vector<CString>{u"", u"", u"", u""}));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(again.DoModal(), IDCANCEL);
}

// A value wider than what shows of it ends in "…" at the dialog's edge, at
// every width; one that fits shows whole.
TEST_F(ArithmeticDialog, AValueCutByTheDialogEndsInAnEllipsis) {
  PdbBuilder b;
  b.fields = {{PDB_DOUBLE, "N"}};
  // Written out, 1e300 has 301 digits, so the maximum, sum and average overflow even 200 columns,
  // while the minimum, 5.00, fits at every size tried.
  b.records = {Record({Double(1e300)}), Record({Double(5)})};
  Open(b);
  CArithmetic dlg;
  dlg.m_nInitialColumn = 0;
  auto rowOf = [&](const std::string& label) {
    for (int y = 0; y < dev.Rows(); ++y) {
      if (dev.Row(y).find(label) != std::string::npos) return dev.Row(y);
    }
    return std::string();
  };
  auto check = [&] {
    for (const char* label : {"Maximum", "Sum", "Average"}) {
      std::string row = rowOf(label);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      for (const char* bar : {"▲", "▼", "█", "░"}) {
        // The glyphs are several bytes long in UTF-8, hence strlen. Blanks are not stripped again
        // afterwards, so the ellipsis must stand right beside the bar.
        if (row.ends_with(bar)) row.resize(row.size() - std::strlen(bar));  // the dialog's scroll bar
      }
      EXPECT_TRUE(row.ends_with("…")) << label << ": " << row;
    }
    EXPECT_NE(rowOf("Maximum").find("Maximum :   1000000000"), std::string::npos) << dev.Text();
    EXPECT_EQ(rowOf("Minimum").find("…"), std::string::npos) << dev.Text();
    EXPECT_TRUE(ScreenShows("Minimum :   5.00")) << dev.Text();
  };
  dev.Then(check);
  dev.Resize(25, 16).Then(check);
  dev.Resize(30, 12).Then([&] {
    EXPECT_TRUE(ScreenShows("▼")) << "the dialog scrolls: " << dev.Text();
    check();
  });
  dev.Resize(200, 20).Then(check);
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(ArithmeticDialog, ATableWithoutRecordsShowsNothing) {
  Open(Books(0));
  CArithmetic dlg;
  dlg.m_nInitialColumn = 1;
  // Even a numeric column gives blanks, not zeros, when there is nothing to average.
  dev.Then([&] { EXPECT_EQ(Values(dlg), (std::vector<CString>{u"", u"", u"", u""})); }).Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

class SearchRun : public ToolsTest {};

TEST_F(SearchRun, FindNextUntilTheNotFoundMessageWithTheBusyMark) {
  Open(Books());
  SearchState s;
  s.Reset();
  EXPECT_FALSE(SearchAndReport(nullptr, app.m_database, s, 0, 0));  // no text: nothing happens
  s.strText = u"book";
  // Starts before the first field, as the dialog's OK does, so record 0 is found too.
  s.nField = -1;
  dev.Answer(IDOK);
  std::vector<int> records;
  while (SearchAndReport(nullptr, app.m_database, s, -1, 0)) records.push_back(s.nRecord);
  EXPECT_EQ(records, (std::vector<int>{0, 1, 2}));
  // Three hits and the final miss; the call without a text is not counted.
  EXPECT_EQ(dev.BusyCount(), 4);  // each run that read the file
  ASSERT_EQ(dev.MessageBoxes().size(), 1u);
  EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Not Found. \nQuorva finished searching database. "));
  EXPECT_EQ(dev.MessageBoxes()[0].type & MB_ICONMASK, MB_ICONASTERISK);
  // The miss clears the position, so the next search needs a fresh Reset.
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField), std::make_tuple(-1, -1));

  // From the cursor: record 2 field 0, though the first record matches too.
  s.Reset();
  s.strText = u"book";
  s.bFromCursor = TRUE;
  ASSERT_TRUE(SearchAndReport(nullptr, app.m_database, s, 2, 0));
  EXPECT_EQ(s.nRecord, 2);
}

}  // namespace
