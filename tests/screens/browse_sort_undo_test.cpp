// Sort by Column and Undo: the rows in the order of a column's values (the
// file untouched), and the browser's changes taken back byte for byte.
#include <cmath>
#include <fstream>
#include <limits>

#include "browse_fixture.h"
#include "support/pdb_builder.h"
#include "tools/preferences.h"

using namespace testing_pdb;

namespace {

Bytes Date(int y, int m, int d) { return DateBytes(y, m, d); }
Bytes Time(int h, int m) { return TimeBytes(h, m); }

// Five records; the Name column tells them apart: bob, Alice, "", alice, Bob.
// Each other column has two equal values, which keep their file order; the
// names differ only in letter case, and Q holds numbers as text.
PdbBuilder Kinds() {
  PdbBuilder b;
  b.name = "Kinds";
  b.fields = {{PDB_TEXT, "Name", 20},   {PDB_DOUBLE, "N"},        {PDB_BOOLEAN, "Flag"}, {PDB_DATE, "Day"},
              {PDB_TIME, "At"},         {PDB_TIMESTAMP, "Stamp"}, {PDB_LONG, "L"},       {PDB_NUMERIC, "Q", 10, 2}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  b.records = {
      Record({Text("bob"), Double(3), U8(1), Date(2000, 1, 1), Time(14, 5), Timestamp(2001, 1, 1, 0, 0, 0),
              U32(-5L & 0xFFFFFFFF), Text("10")}),
      Record({Text("Alice"), Double(-2.5), U8(0), Date(1969, 12, 31), Time(9, 30), Timestamp(1960, 5, 5, 12, 0, 0),
              U32(7), Text("9")}),
      Record({Text(""), Double(nan), U8(1), Date(1950, 6, 1), Time(23, 59), Timestamp(2001, 1, 1, 0, 0, 1), U32(0),
              Text("-5")}),
      Record({Text("alice"), Double(-1e300), U8(0), Date(2031, 12, 31), Time(0, 0), Timestamp(1999, 12, 31, 23, 59, 59),
              U32(0x80000001), Text("100")}),
      Record({Text("Bob"), Double(3), U8(0), Date(1969, 12, 31), Time(9, 30), Timestamp(1960, 5, 5, 12, 0, 0), U32(7),
              Text("10.0")}),
  };
  return b;
}

class BrowseSortUndo : public BrowseTest {
 protected:
  BrowseSortUndo() : BrowseTest(100, 16) {}
  void Write(const PdbBuilder& b) {
    const Bytes bytes = b.Build();
    std::ofstream(files.Documents("t.pdb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    app.m_strDatabasePath = CString(u"\\My Documents\\t.pdb");
  }
  std::vector<unsigned char> FileBytes() const { return ReadFile(files.Documents("t.pdb")); }
  // The names of the rows, top to bottom.
  static std::vector<std::string> RowNames(CViewDlg& dlg) { return Column(dlg.m_grid, 0); }
};

using Names = std::vector<std::string>;

// Each column's order by its type, ascending then descending, then the
// file's order; the heading shows the direction; the file never changes.
TEST_F(BrowseSortUndo, EachTypeSortsByItsValuesAndTiesKeepTheFileOrder) {
  Write(Kinds());
  const auto before = FileBytes();
  const Names file = {"bob", "Alice", "", "alice", "Bob"};
  struct {
    const char* heading;
    Names ascending, descending;
  } cases[] = {
      // Equal but for letter case: the file's order, both ways.
      {"Name", {"", "Alice", "alice", "bob", "Bob"}, {"bob", "Bob", "Alice", "alice", ""}},
      // NaN after every number: last ascending, first descending.
      {"N", {"alice", "Alice", "bob", "Bob", ""}, {"", "bob", "Bob", "Alice", "alice"}},
      {"Flag", {"Alice", "alice", "Bob", "bob", ""}, {"bob", "", "Alice", "alice", "Bob"}},
      {"Day", {"", "Alice", "Bob", "bob", "alice"}, {"alice", "bob", "Alice", "Bob", ""}},
      {"At", {"alice", "Alice", "Bob", "bob", ""}, {"", "bob", "Alice", "Bob", "alice"}},
      {"Stamp", {"Alice", "Bob", "alice", "bob", ""}, {"", "bob", "alice", "Alice", "Bob"}},
      {"L", {"alice", "bob", "", "Alice", "Bob"}, {"Alice", "Bob", "", "bob", "alice"}},
      // As numbers (as text 100 would come before 9), 10 and 10.0 equal.
      {"Q", {"", "Alice", "bob", "Bob", "alice"}, {"alice", "bob", "Bob", "Alice", ""}},
  };
  ASSERT_TRUE(SavePreferences(0, 2, 20, 60));  // 10 cells a column: every heading in sight
  CViewDlg dlg;
  for (size_t c = 0; c < std::size(cases); ++c) {
    if (c) dev.Key(VK_RIGHT);
    dev.Key('O').Then([&, c] {
      SCOPED_TRACE(cases[c].heading);
      EXPECT_EQ(RowNames(dlg), cases[c].ascending);
      EXPECT_EQ(dlg.m_grid.GetColumnHeading(static_cast<int>(c)), CString::FromUtf8(cases[c].heading) + u" \u25B2");
      EXPECT_NE(dev.Row(1).find("\xE2\x96\xB2"), std::string::npos) << dev.Row(1);
    });
    dev.Key('O').Then([&, c] {
      SCOPED_TRACE(cases[c].heading);
      EXPECT_EQ(RowNames(dlg), cases[c].descending);
      EXPECT_EQ(dlg.m_grid.GetColumnHeading(static_cast<int>(c)), CString::FromUtf8(cases[c].heading) + u" \u25BC");
    });
    dev.Key('O').Then([&, c] {
      SCOPED_TRACE(cases[c].heading);
      EXPECT_EQ(RowNames(dlg), file);
      EXPECT_EQ(dlg.m_grid.GetColumnHeading(static_cast<int>(c)), CString::FromUtf8(cases[c].heading));
    });
  }
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(FileBytes(), before);
}

// Sorted by Name: the arrows, First, Last, Find and Find Next and the form go
// in the order shown, while every record keeps its own number.
TEST_F(BrowseSortUndo, MovesFindAndTheFormFollowTheOrderShown) {
  Write(Kinds());
  CViewDlg dlg;
  int field = 0;
  dev.Key('O').Key('4').Then([&] {  // First Record: the first shown, "" (record 3)
    EXPECT_EQ(dlg.GetCurrentPosition(field), 2);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 0);
  });
  dev.Key(VK_DOWN).Then([&] { EXPECT_EQ(dlg.GetCurrentPosition(field), 1); });  // Alice
  dev.Key('6').Then([&] { EXPECT_EQ(dlg.GetCurrentPosition(field), 4); });      // Last: Bob
  dev.Key('5').Type("4").Key(VK_F1).Then([&] {                                 // record 4: alice, row 2
    EXPECT_EQ(dlg.GetCurrentPosition(field), 3);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 2);
  });
  // Find "bo": bob (record 1) is shown before Bob (record 5).
  dev.Key('8').Type("bo").Key(VK_F1).Then([&] { EXPECT_EQ(dlg.GetCurrentPosition(field), 0); });
  dev.Key('9').Then([&] { EXPECT_EQ(dlg.GetCurrentPosition(field), 4); });
  dev.Answer(IDOK).Key('9').Then([&] { EXPECT_EQ(dev.MessageBoxes().size(), 1u); });
  // The form: its strip names the record's own number, Right and Left step in the order shown.
  dev.Key('4').Key('7').Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Kinds : Record 3 of 5")); });
  dev.Key(VK_RIGHT).Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Kinds : Record 2 of 5")); });
  dev.Key(VK_RIGHT).Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Kinds : Record 4 of 5")); });
  dev.Key(VK_LEFT).Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Kinds : Record 2 of 5")); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// In a sorted grid an added record takes its place in the order, a changed
// one moves with its value and stays current, and Delete keeps the next row
// in the order current. Undo takes each back, newest first, until the file
// is as it was opened; then there is nothing to undo.
TEST_F(BrowseSortUndo, AddModifyDeleteInASortedGridAndUndoThemAll) {
  MakeTable("t.pdb", "Letters", {u"Name"}, {{u"delta"}, {u"alpha"}, {u"charlie"}});
  const auto before = ReadFile(files.Documents("t.pdb"));
  CViewDlg dlg;
  int field = 0;
  dev.Key('O');  // alpha, charlie, delta
  dev.Key('1').Type("bravo").Answer(IDYES).Key(VK_F1).Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(dlg.GetCurrentPosition(field), 3);  // the new record, in its row
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 1);
  });
  dev.Key('2').Key(VK_END).Type("z").Answer(IDYES).Key(VK_F1).Then([&] {  // bravoz still sorts before charlie
    EXPECT_EQ(RowNames(dlg), (Names{"alpha", "bravoz", "charlie", "delta"}));
  });
  dev.Key(VK_UP).Key('2').Key(VK_HOME).Type("e").Answer(IDYES).Key(VK_F1).Then([&] {  // alpha becomes ealpha
    EXPECT_EQ(RowNames(dlg), (Names{"bravoz", "charlie", "delta", "ealpha"}));
    EXPECT_EQ(dlg.GetCurrentPosition(field), 1);  // still current, in its new row
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 3);
  });
  dev.Key('4').Key(VK_DOWN).Answer(IDYES).Key('3').Then([&] {  // delete charlie: delta takes its row
    EXPECT_EQ(RowNames(dlg), (Names{"bravoz", "delta", "ealpha"}));
    EXPECT_EQ(dlg.GetCurrentPosition(field), 0);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 1);
  });
  dev.Key('U').Then([&] {  // charlie back at its number, current
    EXPECT_EQ(RowNames(dlg), (Names{"bravoz", "charlie", "delta", "ealpha"}));
    EXPECT_EQ(dlg.GetCurrentPosition(field), 2);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 1);
  });
  dev.Key('U').Then([&] { EXPECT_EQ(RowNames(dlg), (Names{"alpha", "bravoz", "charlie", "delta"})); });
  dev.Key('U').Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(dlg.GetCurrentPosition(field), 3);
  });
  dev.Key('U').Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"alpha", "charlie", "delta"}));
    EXPECT_EQ(ReadFile(files.Documents("t.pdb")), before);
    EXPECT_TRUE(dev.MessageBoxes().size() >= 4u);
  });
  const size_t boxes = 5;  // the insert question, two save questions, the delete question... and this one
  dev.Answer(IDOK).Key('U').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), boxes);
    EXPECT_EQ(dev.MessageBoxes().back().text, CString(u"There is nothing to undo."));
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(ReadFile(files.Documents("t.pdb")), before);
}

// Undo in the form: a deleted record comes back and is shown; the file is as before.
TEST_F(BrowseSortUndo, UndoInTheFormShowsTheRecordPutBack) {
  MakeTable("t.pdb", "Letters", {u"Name"}, {{u"one"}, {u"two"}, {u"three"}});
  const auto before = ReadFile(files.Documents("t.pdb"));
  CViewDlg dlg;
  dev.Key('7').Key(VK_RIGHT).Answer(IDYES).Key('3').Then([&] {
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Letters : Record 2 of 2"));
  });
  dev.Key('U').Then([&] {
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Letters : Record 2 of 3"));
    EXPECT_TRUE(ScreenShows("two")) << dev.Text();
    EXPECT_EQ(ReadFile(files.Documents("t.pdb")), before);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// A deleted record comes back at its number with its entry's own attribute
// and unique-ID bytes: the file is as it was, and the next change starts
// from it.
TEST_F(BrowseSortUndo, UndoOfADeletePutsBackTheEntrysOwnBytes) {
  PdbBuilder b = Kinds();
  b.entryTags = {0x40000001, 0x50A0B0C0, 0x20123456, 0x60FEDCBA, 0x10777777};
  b.sortInfo = {'s', 'o', 'r', 't'};
  Write(b);
  const Bytes before = FileBytes();
  CViewDlg dlg;
  dev.Key('4').Key(VK_DOWN).Answer(IDYES).Key('3');  // Alice, the second record
  dev.Key('6').Answer(IDYES).Key('3').Then([&] {     // Bob, the last
    PdbBuilder left = b;
    left.records = {b.records[0], b.records[2], b.records[3]};
    left.entryTags = {b.entryTags[0], b.entryTags[2], b.entryTags[3]};
    EXPECT_EQ(FileBytes(), left.Build());
  });
  dev.Key('U').Key('U').Then([&] { EXPECT_EQ(FileBytes(), before); });
  dev.Key('4').Answer(IDYES).Key('3').Then([&] {  // bob, the first
    PdbBuilder left = b;
    left.records.erase(left.records.begin());
    left.entryTags.erase(left.entryTags.begin());
    EXPECT_EQ(FileBytes(), left.Build());
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Enter on the question that deletes a record answers No.
TEST_F(BrowseSortUndo, EnterOnTheDeleteQuestionKeepsTheRecord) {
  MakeTable("t.pdb", "Letters", {u"Name"}, {{u"one"}, {u"two"}});
  const auto before = ReadFile(files.Documents("t.pdb"));
  CViewDlg dlg;
  dev.Key('3').Key(VK_RETURN).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].type & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(RowNames(dlg), (Names{"one", "two"}));
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(ReadFile(files.Documents("t.pdb")), before);
}

}  // namespace
