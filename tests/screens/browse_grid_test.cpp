#include <chrono>
#include <filesystem>
#include <fstream>

#include "browse_fixture.h"
#include "support/fault_file_system.h"
#include "tools/preferences.h"

namespace {

using BrowseGrid = BrowseTest;

const CString kCaption(u"Quorva");
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Screen rows: 0 caption, 1 headings, 2 the first record. Columns of 50
// pixels at 96 DPI: column 0 is cells 0-7, column 1 cells 8-16, column 2 cells 17-24.
constexpr int kFirstRow = 2;

TEST_F(BrowseGrid, MenuHasEveryCommandWithItsText) {
  MakeLetters(1, 1);
  CViewDlg dlg;
  dev.Then([&] {
    const auto& items = dlg.m_commandBar.Menu().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, CString(u"Menu"));
    EXPECT_EQ(items[1].text, CString(u"Back"));
    EXPECT_EQ(items[1].id, ID_VIEW_BACK);
    std::vector<std::pair<std::u16string, UINT>> flat;
    for (const auto& item : items[0].popup) {
      flat.emplace_back(item.separator ? u"-" : item.text.str(), item.id);
      for (const auto& sub : item.popup) flat.emplace_back(u"  " + sub.text.str(), sub.id);
    }
    using P = std::pair<std::u16string, UINT>;
    EXPECT_EQ(flat, (std::vector<P>{{u"Edit...", 0},
                                    {u"  Add Record              [ 1 ]", 32784},
                                    {u"  Modify Record          [ 2 ] ", 32785},
                                    {u"  Delete Record           [ 3 ]", 32786},
                                    {u"-", 0},
                                    {u"Detail View", 32819},
                                    {u"Change View  [ 7 ]", 32787},
                                    {u"-", 0},
                                    {u"Find               [ 8 ]", 32789},
                                    {u"Find Next       [ 9 ]", 32791},
                                    {u"-", 0},
                                    {u"Goto", 0},
                                    {u"  Last Record           [ 6 ]", 32816},
                                    {u"  First Record           [ 4 ]", 32817},
                                    {u"  Record Number ..   [ 5 ]", 32818},
                                    {u"-", 0},
                                    {u"Arithmetic", 32813},
                                    {u"Open URL", 32820},
                                    {u"Send Mail", 32821},
                                    {u"Sort by Column  [ O ]", 32830},
                                    {u"Undo  [ U ]", 32831},
                                    {u"Filter  [ L ]", 32832},
                                    {u"Count Values  [ K ]", 32833}}));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// "Back" answers IDOK, the Back key IDCANCEL; the list re-selects its row only after IDOK.
TEST_F(BrowseGrid, BackSoftKeyAndBackKeyEndWithTheirResults) {
  MakeLetters(1, 1);
  for (auto [key, want] : {std::pair<UINT, int>{VK_F2, IDOK}, {VK_ESCAPE, IDCANCEL}, {VK_BACK, IDCANCEL}}) {
    CViewDlg dlg;
    dev.Key(key);
    EXPECT_EQ(dlg.DoModal(), want) << key;
    EXPECT_TRUE(app.m_database.HasSchema()) << "the database stays open";
  }
}

TEST_F(BrowseGrid, OpensWithTheFirstCellCurrentAndPaintsTheCurrentColumn) {
  MakeLetters(3, 3);
  CViewDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(dev.Row(0), " Quorva");
    EXPECT_EQ(Cells(1, 0, 18), "A      │B       │C");
    EXPECT_EQ(Cells(kFirstRow, 0, 11), "A1     │B1 ");  // as the rows below it
    EXPECT_EQ(Cells(kFirstRow + 1, 0, 11), "A2     │B2 ");
    for (int x : {0, 7}) EXPECT_EQ(Bg(x, kFirstRow), kCurrentCellColor) << x;
    EXPECT_EQ(Bg(8, kFirstRow), kWhite);
    EXPECT_EQ(Bg(0, kFirstRow + 1), kWhite);
    EXPECT_EQ(dev.CellAt(1, kFirstRow).fg, ui::kTextColor);
    EXPECT_TRUE(dlg.m_grid.HasFocus());
    EXPECT_EQ(dlg.m_grid.GetSelectionMark(), 0);
  });
  dev.Key(VK_RIGHT).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 1);
    // The row's first column turns white and the current cell takes the
    // colour; the texts and separators stay in their cells.
    for (int x : {0, 7}) EXPECT_EQ(Bg(x, kFirstRow), kWhite) << x;
    for (int x : {8, 16}) EXPECT_EQ(Bg(x, kFirstRow), kCurrentCellColor) << x;
    EXPECT_EQ(Cells(kFirstRow, 0, 18), "A1     │B1      │C");
    EXPECT_EQ(Bg(17, kFirstRow), kWhite);
    EXPECT_EQ(Bg(8, kFirstRow + 1), kWhite);
  });
  dev.Key(VK_DOWN).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 1);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 1);
    EXPECT_EQ(dlg.m_grid.GetSelectionMark(), 1);
    EXPECT_EQ(Bg(8, kFirstRow + 1), kCurrentCellColor);
    EXPECT_EQ(Bg(8, kFirstRow), kWhite);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Where each key leaves the current cell, from row 0, column 0 of a 3 x 20 grid.
TEST_F(BrowseGrid, KeysMoveTheCurrentCellWithinTheGrid) {
  MakeLetters(3, 20);
  struct {
    std::vector<UINT> keys;
    int row, column;
  } cases[] = {
      {{VK_LEFT}, 0, 0},
      {{VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}, 0, 2},
      {{VK_UP}, 0, 0},
      {{VK_RIGHT, VK_DOWN, VK_DOWN}, 2, 1},  // Up and Down keep the column
      {{VK_END}, 19, 0},
      {{VK_END, VK_DOWN, VK_DOWN}, 19, 0},
      {{VK_NEXT}, 13, 0},  // a page is 13 rows at 40 x 16
      {{VK_NEXT, VK_NEXT}, 19, 0},  // within a page of the end: the last row
      {{VK_END, VK_PRIOR, VK_PRIOR}, 0, 0},
      {{VK_END, VK_PRIOR, VK_UP}, 5, 0},
      {{VK_END, VK_HOME}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case ending at " << c.row << "," << c.column);
    CViewDlg dlg;
    for (UINT k : c.keys) dev.Key(k);
    dev.Then([&] {
      EXPECT_EQ(dlg.m_grid.m_nCurrentRow, c.row);
      EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, c.column);
      EXPECT_EQ(dlg.m_grid.GetNextItem(-1, LVNI_FOCUSED), c.row) << "focus and current row part";
      CPoint at = ScreenCell(dlg.m_grid, c.row, c.column);
      EXPECT_EQ(Bg(at.x, at.y), kCurrentCellColor);
    });
    dev.Key(VK_F2);
    dlg.DoModal();
  }
}

// Columns beyond the right edge scroll in with their left edge at the left;
// going back scrolls back.
TEST_F(BrowseGrid, MovingToAHiddenColumnScrollsItIntoView) {
  MakeLetters(12, 2);
  CViewDlg dlg;
  for (int i = 0; i < 5; ++i) dev.Key(VK_RIGHT);
  dev.Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 5);
    EXPECT_EQ(dlg.m_grid.GetScrollPos(), 200);  // column 4 came in whole at the left; 5 is in view
    EXPECT_EQ(Cells(1, 0, 1), "E");
    EXPECT_EQ(Bg(8, kFirstRow), kCurrentCellColor);
  });
  dev.Key(VK_LEFT).Then([&] { EXPECT_EQ(dlg.m_grid.GetScrollPos(), 200); });
  dev.Key(VK_LEFT).Then([&] {
    EXPECT_EQ(dlg.m_grid.GetScrollPos(), 150);
    EXPECT_EQ(Cells(1, 0, 1), "D");
    EXPECT_EQ(Bg(0, kFirstRow), kCurrentCellColor);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// A resize relays out the grid to the new screen, keeps the current cell in
// sight and still works at 40 x 12.
TEST_F(BrowseGrid, ResizeRelaysOutTheGridAndKeepsTheCurrentCellInSight) {
  MakeLetters(8, 30);
  CViewDlg dlg;
  dev.Key(VK_END).Resize(80, 24).Then([&] {
    CRect grid;
    dlg.m_grid.GetWindowRect(&grid);
    EXPECT_EQ(grid, CRect(0, 20, 480, 460));
    EXPECT_EQ(dev.Row(22).substr(0, 4), "A30 ");  // no empty lines below the last record
  });
  dev.Key(VK_HOME).Resize(40, 12).Then([&] {
    EXPECT_EQ(dlg.m_grid.GetCountPerPage(), 9);
    EXPECT_EQ(dev.Row(kFirstRow).substr(0, 3), "A1 ");
  });
  for (int i = 0; i < 7; ++i) dev.Key(VK_RIGHT);
  dev.Key(VK_DOWN).Then([&] {
    CPoint at = ScreenCell(dlg.m_grid, 1, 7);
    EXPECT_EQ(Bg(at.x, at.y), kCurrentCellColor);
    EXPECT_EQ(Cells(at.y, at.x, 4), "H2  ");
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// The current row reads as any row with the same texts: the same cells, the
// same separators, a cut text ending in "…"; only its colours differ. Rows 1
// and 2 hold the same texts, so each can be checked against the other.
TEST_F(BrowseGrid, TheCurrentRowShowsTheSameCharactersAsAnyOtherRow) {
  for (int width : {50, 10, 90}) {
    SCOPED_TRACE(testing::Message() << "columns of " << width << " pixels");
    ASSERT_TRUE(SavePreferences(0, 2, 20, width));
    MakeTable("cut.pdb", "Cut", {u"Name", u"Price", u"Published"},
              {{u"Piet Maa", u"3.00", u"2024-02-01"}, {u"Piet Maa", u"3.00", u"2024-02-01"}});
    CViewDlg dlg;
    for (int column = 0; column < 3; ++column) {
      if (column) dev.Key(VK_RIGHT);
      dev.Then([&, column] {
        SCOPED_TRACE(testing::Message() << "column " << column << " current");
        EXPECT_EQ(dev.Row(kFirstRow), dev.Row(kFirstRow + 1));
        CPoint at = ScreenCell(dlg.m_grid, 0, column);
        EXPECT_EQ(Bg(at.x, at.y), kCurrentCellColor);
        if (width == 50) {
          EXPECT_EQ(dev.Row(kFirstRow + 1), "Piet M…│3.00    │2024-0…│");
        }
      });
    }
    dev.Key(VK_F2);
    dlg.DoModal();
    app.m_database.CloseDatabase();
  }
}

// At every width the Preferences offer, every column keeps a cell for its
// heading and text besides its separator, and the current cell's colour lands
// on its own text cell, never on a separator alone.
TEST_F(BrowseGrid, EveryColumnWidthThePreferencesOfferShowsEveryColumn) {
  for (int width = 10; width <= 150; width += 10) {
    SCOPED_TRACE(testing::Message() << "columns of " << width << " pixels");
    ASSERT_TRUE(SavePreferences(0, 2, 20, width));
    MakeLetters(5, 2);
    CViewDlg dlg;
    for (int column = 0; column < 5; ++column) {
      if (column) dev.Key(VK_RIGHT);
      dev.Then([&, column] {
        SCOPED_TRACE(testing::Message() << "column " << column << " current");
        CPoint at = ScreenCell(dlg.m_grid, 0, column);
        ASSERT_GE(at.x, 0);
        const std::string letter(1, static_cast<char>('A' + column));
        EXPECT_TRUE(Cells(1, at.x, 1) == letter || Cells(1, at.x, 1) == "\xE2\x80\xA6") << dev.Row(1);
        EXPECT_NE(Cells(kFirstRow, at.x, 1), "\xE2\x94\x82") << dev.Row(kFirstRow);
        EXPECT_EQ(Bg(at.x, kFirstRow), kCurrentCellColor) << dev.Row(kFirstRow);
        EXPECT_EQ(dev.Row(1).find("\xE2\x94\x82\xE2\x94\x82"), std::string::npos) << "no empty column";
        EXPECT_EQ(dev.Row(kFirstRow + 1).find("\xE2\x94\x82\xE2\x94\x82"), std::string::npos) << dev.Row(kFirstRow + 1);
      });
    }
    dev.Key(VK_F2);
    dlg.DoModal();
    app.m_database.CloseDatabase();
  }
}

// Moving Right onto a column hidden on the right brings its left edge to the
// list's left edge, even past the last full page of columns.
class WideBrowse : public BrowseTest {
 protected:
  WideBrowse() : BrowseTest(100, 16) {}
};

TEST_F(WideBrowse, MovingRightPutsTheNewColumnAtTheLeftEdge) {
  ASSERT_TRUE(SavePreferences(0, 2, 20, 150));  // 25 cells a column, four to the screen
  MakeLetters(6, 2);
  CViewDlg dlg;
  for (int i = 0; i < 4; ++i) dev.Key(VK_RIGHT);
  dev.Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 4);
    EXPECT_EQ(dlg.m_grid.GetScrollPos(), 600);
    EXPECT_EQ(Cells(1, 0, 1), "E");
    EXPECT_EQ(Bg(0, kFirstRow), kCurrentCellColor);
  });
  dev.Key(VK_RIGHT).Then([&] { EXPECT_EQ(Cells(1, 0, 1), "E") << "F is in view already"; });
  dev.Key(VK_LEFT).Key(VK_LEFT).Key(VK_LEFT).Key(VK_LEFT).Then([&] {
    EXPECT_EQ(dlg.m_grid.GetScrollPos(), 150);
    EXPECT_EQ(Cells(1, 0, 1), "B");
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST_F(BrowseGrid, OneFieldNeverMovesSideways) {
  MakeTable("one.pdb", "One", {u"Only"}, {{u"x"}, {u"y"}});
  CViewDlg dlg;
  dev.Key(VK_RIGHT).Key(VK_LEFT).Key(VK_RIGHT).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 0);
    EXPECT_EQ(Bg(0, kFirstRow), kCurrentCellColor);
    EXPECT_EQ(dev.Row(kFirstRow).substr(0, 2), "x ");
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// A click makes the clicked cell current; a click beside every item changes nothing.
TEST_F(BrowseGrid, ClickMakesTheCellCurrent) {
  MakeLetters(3, 4);
  CViewDlg dlg;
  dev.Click(18, kFirstRow + 2).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 2);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 2);
    EXPECT_EQ(Bg(18, kFirstRow + 2), kCurrentCellColor);
  });
  // Outside any item (below the last row, beside the last column): no record is current.
  for (CPoint outside : {CPoint(5, 10), CPoint(30, kFirstRow)}) {
    dev.Click(18, kFirstRow + 2).Click(outside.x, outside.y).Then([&] {
      EXPECT_EQ(dlg.m_grid.m_nCurrentRow, -1);
      EXPECT_EQ(dlg.m_grid.GetSelectionMark(), -1);
      int field = 0;
      EXPECT_EQ(dlg.GetCurrentPosition(field), -1);
    });
  }
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Only the current record's cell looks current. A click below the last row
// makes no record current: no cell is painted and the commands do nothing;
// Down then starts again from the first row.
TEST_F(BrowseGrid, OnlyTheCurrentRecordsCellIsPaintedCurrent) {
  MakeLetters(3, 3);
  CViewDlg dlg;
  dev.Key(VK_DOWN).Key(VK_RIGHT).Answer(IDOK).Key(VK_RETURN).Then([&] {
    EXPECT_EQ(Bg(8, kFirstRow + 1), kCurrentCellColor);
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes().back().text, CString(u"Column Name : B\n\nB2"));
  });
  dev.Click(5, 10);
  dev.Key(VK_RETURN).Key('3').Then([&] {
    EXPECT_EQ(dev.MessageBoxes().size(), 1u) << "Detail View and Delete Record have no record";
    for (int y = kFirstRow; y < kFirstRow + 3; ++y)
      for (int x = 0; x < 25; ++x) {
        EXPECT_NE(Bg(x, y), kCurrentCellColor) << x << "," << y;
        EXPECT_NE(Bg(x, y), ui::kHighlightColor) << x << "," << y;
      }
  });
  dev.Key(VK_DOWN).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 0);
    EXPECT_EQ(dlg.m_grid.GetNextItem(-1, LVNI_FOCUSED), 0);
    EXPECT_EQ(Bg(8, kFirstRow), kCurrentCellColor);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// The wheel scrolls the grid's view; the current cell stays where it is.
TEST_F(BrowseGrid, WheelScrollsTheGrid) {
  MakeLetters(2, 40);
  CViewDlg dlg;
  dev.Wheel(5, 6, -2).Then([&] {
    EXPECT_EQ(dlg.m_grid.GetTopIndex(), 6);
    EXPECT_EQ(Cells(kFirstRow, 0, 2), "A7");
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 0);
    EXPECT_EQ(dlg.m_grid.GetSelectionMark(), 0);
  });
  dev.Wheel(5, 6, 1).Then([&] { EXPECT_EQ(dlg.m_grid.GetTopIndex(), 3); });
  dev.Wheel(5, 6, 5).Then([&] { EXPECT_EQ(dlg.m_grid.GetTopIndex(), 0); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Key releases send the browser the command of their key; '0' sends nothing.
TEST_F(BrowseGrid, NumberKeysSendTheirCommandsOnRelease) {
  MakeLetters(2, 2);
  LoggingViewDlg dlg;
  // W and 1 (Add), D (Record Number) and X (Find) open their dialogs, which F2 cancels.
  for (UINT k : std::initializer_list<UINT>{'0', 'W', VK_F2, '1', VK_F2, 'S', '4', 'F', '6', 'D', VK_F2, 'X', VK_F2,
                                            'C', 'Z', VK_F3})
    dev.Key(k);
  dev.Key(VK_F2);
  dlg.DoModal();
  std::vector<UINT> want = {109, 109, 113, 113, 112, 112, 114, 107, 108, 106, 119, ID_VIEW_BACK};
  EXPECT_EQ(dlg.commands, want);
}

TEST_F(BrowseGrid, FirstAndLastRecordGoToTheirRowAndColumnZero) {
  MakeLetters(3, 30);
  CViewDlg dlg;
  dev.Key(VK_RIGHT).Key('6').Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 29);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 0);
    EXPECT_EQ(dlg.m_grid.GetSelectionMark(), 29);
    EXPECT_EQ(dlg.m_grid.GetTopIndex(), 30 - dlg.m_grid.GetCountPerPage());
  });
  dev.Key(VK_RIGHT).Key('S').Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 0);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 0);
    EXPECT_EQ(dlg.m_grid.GetTopIndex(), 0);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST_F(BrowseGrid, DetailViewShowsTheCurrentFieldInFull) {
  MakeTable("d.pdb", "D", {u"Name", u"Note"}, {{u"Ann", u"  padded  "}});
  CViewDlg dlg;
  dev.Key(VK_RIGHT).Answer(IDOK).Key(VK_RETURN).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    const auto& box = dev.MessageBoxes().back();
    EXPECT_EQ(box.text, CString(u"Column Name : Note\n\n  padded  "));
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(Cells(kFirstRow, 8, 9), "  padde…│");  // grid texts are used as they come, cut with a mark
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Stored bytes are Latin-1 characters on screen.
TEST_F(BrowseGrid, EightBitTextsShowAsLatin1) {
  MakeTable("l.pdb", "L", {u"Caf\u00e9"}, {{u"cr\u00e8me br\u00fbl\u00e9e"}});
  CViewDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(Cells(1, 0, 4), "Café");
    EXPECT_EQ(dlg.m_grid.GetItemText(0, 0), CString(u"cr\u00e8me br\u00fbl\u00e9e"));
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Deleting the last row makes the new last row current; a middle row keeps
// its index, now the next record; the only row leaves none.
TEST_F(BrowseGrid, DeleteRecordAsksDeletesAndGoesToTheRightRow) {
  struct {
    int rows;
    int downs;
    int want;
  } cases[] = {{3, 2, 1}, {3, 1, 1}, {3, 0, 0}, {1, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, delete row " << c.downs);
    MakeLetters(2, c.rows);
    CViewDlg dlg;
    dev.Key(VK_RIGHT);
    for (int i = 0; i < c.downs; ++i) dev.Key(VK_DOWN);
    size_t boxes = dev.MessageBoxes().size();
    dev.Answer(IDYES).Key('3').Then([&] {
      ASSERT_EQ(dev.MessageBoxes().size(), boxes + 1);
      const auto& box = dev.MessageBoxes().back();
      EXPECT_EQ(box.text.ToUtf8(), "Are you sure to delete record no. " + std::to_string(c.downs + 1) + " ?");
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
      std::vector<std::string> left;
      for (int r = 0; r < c.rows; ++r)
        if (r != c.downs) left.push_back("A" + std::to_string(r + 1));
      EXPECT_EQ(Column(dlg.m_grid, 0), left);
      EXPECT_EQ(dlg.m_grid.m_nRowCount, c.rows - 1);
      EXPECT_EQ(app.m_database.GetRecordCount(), c.rows - 1);
      int field = 7;
      EXPECT_EQ(dlg.GetCurrentPosition(field), c.want);
      if (c.want >= 0) {
        EXPECT_EQ(field, 0);
        EXPECT_EQ(dlg.m_grid.GetSelectionMark(), c.want);
      }
    });
    dev.Key(VK_F2);
    dlg.DoModal();
    app.m_database.CloseDatabase();
    CPDBDatabase reread;
    ASSERT_TRUE(reread.OpenDatabase(app.m_strDatabasePath));
    EXPECT_EQ(reread.GetRecordCount(), c.rows - 1);
  }
}

TEST_F(BrowseGrid, AnsweringNoKeepsTheRecord) {
  MakeLetters(1, 2);
  CViewDlg dlg;
  dev.Answer(IDNO).Key('R').Then([&] {
    EXPECT_EQ(Column(dlg.m_grid, 0), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(app.m_database.GetRecordCount(), 2);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// An empty database shows its headings; the commands that need a record do nothing.
TEST_F(BrowseGrid, EmptyDatabaseShowsHeadingsAndCommandsDoNothing) {
  MakeTable("e.pdb", "Empty", {u"Name", u"Phone"}, {});
  CViewDlg dlg;
  dev.Keys({'3', VK_RETURN, '6', '4', VK_DOWN, VK_RIGHT}).Then([&] {
    EXPECT_TRUE(dev.MessageBoxes().empty());
    EXPECT_EQ(Cells(1, 0, 13), "Name   │Phone");
    EXPECT_EQ(dev.Row(kFirstRow), "");
    int field = 0;
    EXPECT_EQ(dlg.GetCurrentPosition(field), -1);
    EXPECT_EQ(dlg.m_grid.GetSelectionMark(), -1);
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A delete that the file refuses is reported and the row stays.
class BrowseFailingDisk : public BrowseTest {
 protected:
  BrowseFailingDisk() : BrowseTest(40, 16, 96, faults) {}
  FaultFileSystem faults{1 << 30, false};
};

TEST_F(BrowseFailingDisk, FailedDeleteKeepsTheRowAndSaysSo) {
  MakeLetters(2, 3);
  CViewDlg dlg;
  // Every change from here on fails.
  dev.Key(VK_DOWN).Key(VK_RIGHT).Then([&] { faults = FaultFileSystem(0, true); });
  dev.Answer(IDYES).Answer(IDOK).Key('3').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    const auto& box = dev.MessageBoxes().back();
    const std::string text = box.text.ToUtf8();
    EXPECT_EQ(text.substr(0, text.find('\n')), "The record could not be deleted.");
    EXPECT_GT(text.size(), text.find('\n') + 1) << "a reason on the second line: " << text;
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_EQ(Column(dlg.m_grid, 0), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(dlg.m_grid.m_nRowCount, 3);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 1);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 1);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  app.m_database.CloseDatabase();
  CPDBDatabase reread;
  ASSERT_TRUE(reread.OpenDatabase(app.m_strDatabasePath));
  EXPECT_EQ(reread.GetRecordCount(), 3);
}

// The file shrinks while the browser shows it: the delete is refused, not
// done on a layout that no longer holds, and the browser ends to show the
// file as it now is.
TEST_F(BrowseGrid, FileShrunkUnderneathRefusesTheDelete) {
  MakeLetters(2, 3);
  const std::string host = files.Documents("letters.pdb");
  const std::vector<unsigned char> before = ReadFile(host);
  CViewDlg dlg;
  dev.Then([&] { std::filesystem::resize_file(host, 80); });  // the record list is cut
  dev.Answer(IDYES).Answer(IDOK).Key(VK_DOWN).Key('3');
  EXPECT_EQ(dlg.DoModal(), CViewDlg::kReopen);
  ASSERT_EQ(dev.MessageBoxes().size(), 2u);
  EXPECT_EQ(dev.MessageBoxes().back().text,
            CString(u"The record could not be deleted.\n") + CString::FromHostName(host) +
                CString(u" was changed by another program since it was read; nothing was changed"));
  EXPECT_EQ(ReadFile(host), std::vector<unsigned char>(before.begin(), before.begin() + 80));
}

// 100 records in 13 rows: a bar in the last column, its thumb where the
// current row is (top, middle, end); a click on the track pages the current
// row along, one on an arrow steps it; with room for every row, no bar.
TEST_F(BrowseGrid, AScrollBarShowsWhereTheCurrentRowIsAndItsClicksPage) {
  MakeLetters(3, 100);
  CViewDlg dlg;
  auto thumbRows = [&] {
    std::vector<int> rows;
    for (int y = kFirstRow + 1; y < 14; ++y) {
      if (dev.CellAt(39, y).ch == U'█') rows.push_back(y);
    }
    return rows;
  };
  dev.Then([&] {
    EXPECT_EQ(dev.CellAt(39, kFirstRow).ch, U'▲') << dev.Text();
    EXPECT_EQ(dev.CellAt(39, 14).ch, U'▼') << dev.Text();
    EXPECT_EQ(thumbRows(), std::vector<int>{kFirstRow + 1});
    EXPECT_EQ(Cells(1, 0, 18), "A      │B       │C") << "the headings keep their row";
  });
  dev.Key('5').Type("50").Key(VK_F1).Then([&] {
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 49);
    EXPECT_EQ(thumbRows(), std::vector<int>{7});
  });
  dev.Key('6').Then([&] { EXPECT_EQ(thumbRows(), std::vector<int>{13}); });
  int field = 0;
  dev.Key('4').Click(39, 10).Then([&] {  // the track below the thumb: a page
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 13);
    EXPECT_EQ(dlg.GetCurrentPosition(field), 13);
    EXPECT_TRUE(dlg.m_grid.HasFocus());
  });
  dev.Click(39, kFirstRow).Then([&] { EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 12); });  // the arrow: a row
  dev.Click(39, 14).Then([&] { EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 13); });
  dev.Resize(40, 110).Then([&] {
    EXPECT_EQ(dev.CellAt(39, kFirstRow).ch, U' ') << "every row fits: no bar";
    EXPECT_TRUE(thumbRows().empty());
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A missing file, a folder, a file with our type and creator but no field
// list (the list does not show it; its path can still be handed over) and a
// damaged one: each refusal says why on its second line.
TEST_F(BrowseGrid, DatabaseThatCannotBeOpenedIsReportedAndTheBrowserEnds) {
  std::string header(78, '\0');
  header.replace(0, 4, "Bare");
  header.replace(60, 8, "ZNTHQRVA");
  std::ofstream(files.Documents("bare.pdb"), std::ios::binary) << header;
  // A record list that runs past the end of the file: damaged, and why.
  std::string damaged = header;
  damaged[55] = 78;
  damaged[76] = 0x03;
  damaged[77] = static_cast<char>(0xE8);
  damaged += std::string(2, '\0');
  std::ofstream(files.Documents("damaged.pdb"), std::ios::binary) << damaged;
  ASSERT_TRUE(std::filesystem::create_directory(files.Documents("folder.pdb")));
  const std::string missing = "The database could not be opened.\n" + files.Documents("missing.pdb") +
                              ": No such file or directory";
  const std::string folder =
      "The database could not be opened.\n" + files.Documents("folder.pdb") + ": Is a directory";
  const CString missingText = CString::FromUtf8(missing), folderText = CString::FromUtf8(folder);
  const struct {
    const char16_t* path;
    const char16_t* text;
  } cases[] = {
      {u"\\My Documents\\missing.pdb", missingText.GetString()},
      {u"\\My Documents\\folder.pdb", folderText.GetString()},
      {u"\\My Documents\\bare.pdb", u"The database could not be opened.\nit is not a Quorva database"},
      {u"\\My Documents\\damaged.pdb",
       u"The database could not be opened.\nits record list of 1000 records would end at byte 8078, past the end of "
       u"the file (80 bytes)"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(CString(path).ToUtf8());
    app.m_strDatabasePath = CString(path);
    LoggingViewDlg dlg;
    size_t boxes = dev.MessageBoxes().size();
    dev.Answer(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(dev.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(dev.MessageBoxes().back().text, CString(text));
    EXPECT_EQ(dev.MessageBoxes().back().caption, kCaption);
    EXPECT_EQ(dev.MessageBoxes().back().type, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_FALSE(app.m_database.HasSchema());
    // Commands that reach it then act on nothing.
    for (UINT id :
         std::initializer_list<UINT>{IDOK, IDK_DELETE_RECORD, IDK_LAST_RECORD, ID_DETAIL_VIEW, IDK_CHANGE_VIEW, IDK_ADD_RECORD})
      dlg.SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(dev.MessageBoxes().size(), boxes + 1);
  }
}

}  // namespace

namespace {

// Reads of a file fail once they reach past its first `limit` bytes.
class FailingReads final : public platform::FileSystem {
 public:
  uint64_t limit = UINT64_MAX;
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    auto inner = platform::FileSystem::Posix().Open(path, mode, err);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner), this);
  }
  int Remove(const std::string& path) override { return platform::FileSystem::Posix().Remove(path); }
  int SyncFolderOf(const std::string& path) override { return platform::FileSystem::Posix().SyncFolderOf(path); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return platform::FileSystem::Posix().Rename(from, to);
  }
  int CreateDir(const std::string& path) override { return platform::FileSystem::Posix().CreateDir(path); }

 private:
  struct Handle final : platform::FileHandle {
    Handle(std::unique_ptr<platform::FileHandle> in, FailingReads* fs) : inner(std::move(in)), owner(fs) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override {
      return off + n > owner->limit ? EIO : inner->ReadAt(buf, n, off, got);
    }
    int WriteAt(const void* buf, size_t n, uint64_t off) override { return inner->WriteAt(buf, n, off); }
    int Size(uint64_t* size) override { return inner->Size(size); }
    int Truncate(uint64_t size) override { return inner->Truncate(size); }
    int Sync() override { return inner->Sync(); }
    int Identity(platform::FileId* id) override { return inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return inner->Version(version); }
    std::unique_ptr<platform::FileHandle> inner;
    FailingReads* owner;
  };
};

class BrowseFailingReads : public BrowseTest {
 protected:
  BrowseFailingReads() : BrowseTest(40, 16, 96, reads) {}
  FailingReads reads;
};

// A file error while the grid fills ends the browser with a message; the
// program goes on.
TEST_F(BrowseFailingReads, ReadErrorWhileFillingEndsTheBrowserWithAMessage) {
  // The header, the record list and the schema lie in the first page the file reads.
  MakeTable("big.pdb", "Big", {u"Text"}, Rows(3, {std::u16string(16000, u'a')}));
  reads.limit = 16 * 1024;  // the file reads in pages of 16 KB
  CViewDlg dlg;
  dev.Answer(IDOK);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(dev.MessageBoxes().size(), 1u);
  const auto& box = dev.MessageBoxes()[0];
  EXPECT_EQ(box.text.Left(31), CString(u"The database could not be read."));
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONHAND));
  EXPECT_FALSE(dev.Busy());
}

// A file error in a command, once the browser runs, ends it the same way.
TEST_F(BrowseFailingReads, ReadErrorInACommandEndsTheBrowserWithAMessage) {
  MakeTable("big.pdb", "Big", {u"Text"}, Rows(8, {std::u16string(16000, u'x')}));
  CViewDlg dlg;
  // Record 2 lies in a page the file no longer keeps once the grid is filled.
  dev.Key(VK_DOWN).Key(VK_DOWN).Then([&] { reads.limit = 0; });
  dev.Answer(IDOK).Key(VK_RETURN);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(dev.MessageBoxes().size(), 1u);
  EXPECT_EQ(dev.MessageBoxes()[0].text.Left(31), CString(u"The database could not be read."));
}

class BrowseChangedMidLoad : public BrowseTest {
 protected:
  BrowseChangedMidLoad() : BrowseTest(40, 16, 96, faults) {}
  // The big table, its mtime an hour back: any rewrite shows in it.
  std::string MakeBig() {
    MakeTable("big.pdb", "Big", {u"Text"}, Rows(8, {std::u16string(16000, u'x')}));
    const std::string host = files.Documents("big.pdb");
    std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return host;
  }
  static void Append(const std::string& host) { std::ofstream(host, std::ios::app) << "another program"; }
  FaultFileSystem faults{-1, false};
};

// Another program cuts the file, or writes to it, while the grid fills: the
// browser ends with the failed load's box, the reason its second line.
TEST_F(BrowseChangedMidLoad, AFileChangedWhileTheGridFillsEndsTheBrowserWithTheReason) {
  for (const bool cut : {true, false}) {
    const std::string host = MakeBig();
    // Past the header, the record list and the schema: inside the records.
    faults.ActAtRead(host, faults.reads() + 3, [&] {
      if (cut) {
        std::filesystem::resize_file(host, 40000);
      } else {
        Append(host);
      }
    });
    const size_t before = dev.MessageBoxes().size();
    CViewDlg dlg;
    dev.Answer(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(dev.MessageBoxes().size(), before + 1);
    EXPECT_EQ(dev.MessageBoxes().back().text.ToUtf8(),
              "The database could not be read.\n\n" + host + " changed while it was being read");
    EXPECT_FALSE(app.m_database.IsOpen());
  }
}

// The form shows one record at a time from the file it opened: a record
// read after another program changed the file is refused the same way.
TEST_F(BrowseChangedMidLoad, TheFormRefusesARecordReadFromAChangedFile) {
  const std::string host = MakeBig();
  app.m_nDefaultView = 1;
  CViewDlg dlg;
  dev.Then([&] { Append(host); }).Key(VK_RIGHT);
  dev.Answer(IDOK);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(dev.MessageBoxes().size(), 1u);
  EXPECT_EQ(dev.MessageBoxes()[0].text.ToUtf8(),
            "The database could not be read.\n\n" + host + " changed while it was being read");
}

// Filter and Count Values read every record shown: a file cut or written
// to by another program since the grid filled ends the browser the same way,
// and nothing is written to it.
TEST_F(BrowseChangedMidLoad, AFilterOrACountOnAChangedFileEndsTheBrowserWithTheReason) {
  for (const bool filter : {true, false}) {
    for (const bool cut : {true, false}) {
      const std::string host = MakeBig();
      CViewDlg dlg;
      std::vector<unsigned char> changed;
      dev.Then([&] {
        if (cut) {
          std::filesystem::resize_file(host, 40000);
        } else {
          Append(host);
        }
        changed = ReadFile(host);
      });
      if (filter) {
        dev.Key('L').Type("x").Key(VK_F1);
      } else {
        dev.Key('K');
      }
      const size_t before = dev.MessageBoxes().size();
      dev.Answer(IDOK);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL) << filter << cut;
      ASSERT_EQ(dev.MessageBoxes().size(), before + 1) << filter << cut;
      EXPECT_EQ(dev.MessageBoxes().back().text.ToUtf8(),
                "The database could not be read.\n\n" + host + " changed while it was being read")
          << filter << cut;
      EXPECT_EQ(ReadFile(host), changed) << filter << cut;
    }
  }
}

}  // namespace
