// Filter and Count Values: the grid shows only the records that match (the
// file untouched), the strip says so with its counts, and the browser's
// commands work on the records shown.
#include <fstream>

#include "browse_fixture.h"
#include "support/pdb_builder.h"
#include "tools/preferences.h"

using namespace testing_pdb;

namespace {

// Seven records named apart; "apple" stands at a word's start, inside a
// word, before a blank, before a letter and in another field.
PdbBuilder Shop() {
  PdbBuilder b;
  b.name = "Shop";
  b.fields = {{PDB_TEXT, "Name", 20}, {PDB_DOUBLE, "Price"}, {PDB_BOOLEAN, "Paid"},  {PDB_DATE, "Day"},
              {PDB_TIME, "At"},       {PDB_TIMESTAMP, "Stamp"}, {PDB_TEXT, "Note", 20}};
  auto row = [](const char* name, double price, bool paid, Bytes day, Bytes at, Bytes stamp, const char* note) {
    return Record({Text(name), Double(price), U8(paid), std::move(day), std::move(at), std::move(stamp), Text(note)});
  };
  const Bytes s1 = Timestamp(2001, 1, 1, 0, 0, 0), s2 = Timestamp(2001, 1, 1, 12, 0, 0);
  b.records = {
      row("apple pie", 2.5, true, DateBytes(2000, 1, 1), TimeBytes(9, 30), s1, "Fresh"),
      row("Apple", 3, false, DateBytes(2000, 1, 2), TimeBytes(9, 30), s2, ""),
      row("pineapple", 2.5, true, DateBytes(2000, 1, 1), TimeBytes(14, 5), s1, "fresh fruit"),
      row("banana", 1, true, DateBytes(1999, 12, 31), TimeBytes(9, 30), s1, ""),
      row("apple", 2.5, false, DateBytes(2000, 1, 1), TimeBytes(23, 59), s2, "old"),
      row("cherry", 7, true, DateBytes(2000, 1, 2), TimeBytes(9, 30), s1, "apple inside"),
      row("applesauce", 4, false, DateBytes(2000, 1, 1), TimeBytes(9, 30), s1, ""),
  };
  return b;
}

using Names = std::vector<std::string>;
const Names kAll = {"apple pie", "Apple", "pineapple", "banana", "apple", "cherry", "applesauce"};

class BrowseFilter : public BrowseTest {
 protected:
  BrowseFilter() : BrowseTest(100, 16) {}
  void SetUp() override {
    ASSERT_TRUE(SavePreferences(0, 2, 20, 60));  // 10 cells a column
    app.m_nDecimalDigits = 2;                       // as the list screen sets it
    const Bytes bytes = Shop().Build();
    std::ofstream(files.Documents("t.pdb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    app.m_strDatabasePath = CString(u"\\My Documents\\t.pdb");
  }
  std::vector<unsigned char> FileBytes() const { return ReadFile(files.Documents("t.pdb")); }
  static Names RowNames(CViewDlg& dlg) { return Column(dlg.m_grid, 0); }
  // The keys of the Filter dialog: the text, the field (-1: all), the options.
  void Filter(const std::string& text, int field = -1, bool caseSensitive = false, bool begin = false,
              bool word = false) {
    dev.Key('L').Type(text).Key(VK_DOWN);
    for (int f = -1; f < field; ++f) dev.Key(VK_RIGHT);
    for (bool on : {caseSensitive, begin, word}) {
      dev.Key(VK_DOWN);
      if (on) dev.Key(VK_SPACE);
    }
    dev.Key(VK_F1);
  }
  // Filter's question while a filter is on, answered Yes: every record again.
  void ClearFilter() { dev.Answer(IDYES).Key('L'); }
  int Current(CViewDlg& dlg) {
    int field = 0;
    return dlg.GetCurrentPosition(field);
  }
  std::string Strip() const { return dev.Row(1); }
};

TEST_F(BrowseFilter, EachOptionKeepsTheRecordsFindWouldStopInAndClearingShowsThemAll) {
  const auto before = FileBytes();
  struct {
    const char* text;
    int field;
    bool caseSensitive, begin, word;
    Names shown;
  } cases[] = {
      {"APPLE", -1, false, false, false, {"apple pie", "Apple", "pineapple", "apple", "cherry", "applesauce"}},
      {"apple", 0, false, false, false, {"apple pie", "Apple", "pineapple", "apple", "applesauce"}},
      {"Apple", 0, true, false, false, {"Apple"}},
      {"apple", 0, false, true, false, {"apple pie", "Apple", "apple", "applesauce"}},
      // Whole word: only what follows the first occurrence counts.
      {"apple", 0, false, false, true, {"apple pie", "Apple", "pineapple", "apple"}},
      {"apple", 0, false, true, true, {"apple pie", "Apple", "apple"}},
      {"fresh", 6, true, false, false, {"pineapple"}},
      {"fresh", 6, false, true, true, {"apple pie", "pineapple"}},
      {"9:30", 4, false, false, false, {"apple pie", "Apple", "banana", "cherry", "applesauce"}},
  };
  CViewDlg dlg;
  for (const auto& c : cases) {
    Filter(c.text, c.field, c.caseSensitive, c.begin, c.word);
    dev.Then([&] {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(RowNames(dlg), c.shown);
      const std::string strip = std::string("Filter: ") + c.text + " \xE2\x80\x94 " + std::to_string(c.shown.size()) + " of 7";
      EXPECT_EQ(dlg.m_fieldHeader.m_strText.ToUtf8(), strip);
      EXPECT_NE(Strip().find(strip), std::string::npos) << dev.Text();
      EXPECT_EQ(Current(dlg), dlg.m_grid.GetItemCount() ? static_cast<int>(std::find(kAll.begin(), kAll.end(), c.shown[0]) - kAll.begin()) : -1);
    });
    ClearFilter();
    dev.Then([&] {
      EXPECT_EQ(RowNames(dlg), kAll);
      EXPECT_EQ(Strip().find("Filter"), std::string::npos) << dev.Text();  // the strip is gone with it
    });
  }
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(FileBytes(), before);
}

// The lines of the value counts list: each value and its count.
std::vector<std::pair<std::string, std::string>> CountLines(const ui::HeadlessDevice& dev) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int y = 3; y < dev.Screen().Height() - 1; ++y) {
    std::string row = dev.Row(y);
    const size_t bar = row.find("\xE2\x94\x82");  // the grid line after the value
    if (bar == std::string::npos) break;
    CString value = CString::FromUtf8(row.substr(0, bar)), count = CString::FromUtf8(row.substr(bar + 3));
    count.Remove(u'\u2502');
    lines.push_back({value.Trim().ToUtf8(), count.Trim().ToUtf8()});
  }
  return lines;
}

TEST_F(BrowseFilter, NavigationFindGoToAndTheFormGoThroughTheRecordsShown) {
  CViewDlg dlg;
  Filter("apple", 0);  // records 1, 2, 3, 5 and 7 of 7
  dev.Key('6').Then([&] {
    EXPECT_EQ(Current(dlg), 6);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 4);
  });
  dev.Key(VK_DOWN).Then([&] { EXPECT_EQ(Current(dlg), 6); });  // the last shown stays
  dev.Key('4').Key(VK_DOWN).Key(VK_DOWN).Then([&] { EXPECT_EQ(Current(dlg), 2); });
  dev.Key('4').Key(VK_NEXT).Then([&] { EXPECT_EQ(Current(dlg), 6); });
  // "n" is in pineapple and in banana, which the filter hides: Find Next ends.
  dev.Key('8').Type("n").Key(VK_F1).Then([&] { EXPECT_EQ(Current(dlg), 2); });
  dev.Answer(IDOK).Key('9').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Not Found. \nQuorva finished searching database. "));
    EXPECT_EQ(Current(dlg), 2);
  });
  // Go to takes the stored number; one the filter hides is refused where the cursor is.
  dev.Key(VK_RIGHT).Key('5').Type("4").Answer(IDOK).Key(VK_F1).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(dev.MessageBoxes()[1].text, CString(u"Record 4 is hidden by the filter."));
    EXPECT_EQ(Current(dlg), 2);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 1);
  });
  dev.Key('5').Type("5").Key(VK_F1).Then([&] {
    EXPECT_EQ(Current(dlg), 4);
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 3);
  });
  // The form steps through the records shown; its strip names the record's own number.
  dev.Key('7').Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 5 of 7 : Record 5")); });
  dev.Key(VK_RIGHT).Then([&] { EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 5 of 7 : Record 7")); });
  dev.Key(VK_RIGHT).Then([&] { EXPECT_EQ(Current(dlg), 6); });
  dev.Key(VK_LEFT).Key(VK_LEFT).Then([&] { EXPECT_EQ(Current(dlg), 2); });
  dev.Key('4').Then([&] { EXPECT_EQ(Current(dlg), 0); });
  dev.Key(VK_LEFT).Then([&] { EXPECT_EQ(Current(dlg), 0); });
  dev.Key('6').Then([&] { EXPECT_EQ(Current(dlg), 6); });
  dev.Key('7').Then([&] { EXPECT_NE(Strip().find("Filter: apple \xE2\x80\x94 5 of 7"), std::string::npos) << dev.Text(); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Find Next after a filter that hides the last match goes on with the first
// record shown after it, in the order shown.
TEST_F(BrowseFilter, FindNextGoesOnPastAMatchTheFilterHides) {
  CViewDlg dlg;
  dev.Key('8').Type("apple").Key(VK_F1).Then([&] { EXPECT_EQ(Current(dlg), 0); });
  Filter("Apple", 0, true);  // record 2 alone
  dev.Key('9').Then([&] {
    EXPECT_TRUE(dev.MessageBoxes().empty());
    EXPECT_EQ(Current(dlg), 1);
  });
  ClearFilter();
  dev.Key('8').Type("apple").Key(VK_F1);
  dev.Key('9').Key('9').Then([&] { EXPECT_EQ(Current(dlg), 2); });  // pineapple, record 3
  Filter("apple", 0, true, true);  // records 1, 5 and 7: none before 3 counts
  dev.Key('9').Then([&] { EXPECT_EQ(Current(dlg), 4); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// The statistics cover the records shown, and the dialog says how many.
TEST_F(BrowseFilter, ArithmeticCountsTheRecordsShown) {
  CViewDlg dlg;
  dev.Key(VK_RIGHT).Then([&] { dlg.SendMessage(WM_COMMAND, ID_ARITHMETIC); });
  dev.Then([&] {
    EXPECT_TRUE(ScreenShows("Sum :  22.50")) << dev.Text();  // every record's sum
    EXPECT_FALSE(ScreenShows("records")) << dev.Text();
  });
  dev.Key(VK_F2);
  Filter("apple", 0, false, true);  // 2.5, 3, 2.5 and 4
  dev.Then([&] { dlg.SendMessage(WM_COMMAND, ID_ARITHMETIC); });
  dev.Then([&] {
    for (const char* shown : {"Maximum :   4.00", "Minimum :   2.50", "Sum :  12.00", "Average :   3.00", "4 of 7 records"})
      EXPECT_TRUE(ScreenShows(shown)) << shown << "\n" << dev.Text();
  });
  dev.Key(VK_F2).Then([&] { EXPECT_EQ(Current(dlg), 0); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Sorting orders the records shown; what was added or changed stays shown
// until the filter is set again; undo shows the record it takes back; the
// file never changes for the filter.
TEST_F(BrowseFilter, SortAddModifyDeleteAndUndoUnderAFilter) {
  const auto before = FileBytes();
  CViewDlg dlg;
  Filter("apple", 0);
  dev.Key('O').Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"Apple", "apple", "apple pie", "applesauce", "pineapple"}));
    EXPECT_EQ(FileBytes(), before);
  });
  dev.Key('O').Key('O').Then([&] { EXPECT_EQ(RowNames(dlg), (Names{"apple pie", "Apple", "pineapple", "apple", "applesauce"})); });
  dev.Key('4').Key('2').Key(VK_END);
  for (int i = 0; i < 9; ++i) dev.Key(VK_BACK);
  dev.Type("pear").Answer(IDYES).Key(VK_F1).Then([&] {  // no longer matches, still shown
    EXPECT_EQ(RowNames(dlg), (Names{"pear", "Apple", "pineapple", "apple", "applesauce"}));
    EXPECT_EQ(Current(dlg), 0);
  });
  dev.Key('1').Type("kiwi").Answer(IDYES).Key(VK_F1).Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"pear", "Apple", "pineapple", "apple", "applesauce", "kiwi"}));
    EXPECT_EQ(Current(dlg), 7);
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 6 of 8"));
  });
  dev.Key('4').Key(VK_DOWN).Answer(IDYES).Key('3').Then([&] {  // Apple
    EXPECT_EQ(RowNames(dlg), (Names{"pear", "pineapple", "apple", "applesauce", "kiwi"}));
    EXPECT_EQ(Current(dlg), 1);  // pineapple, now record 2
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 5 of 7"));
  });
  dev.Key('U').Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"pear", "Apple", "pineapple", "apple", "applesauce", "kiwi"}));
    EXPECT_EQ(Current(dlg), 1);
  });
  // Set again (No to clearing: the dialog holds the condition): pear and kiwi drop out.
  dev.Answer(IDNO).Key('L').Key(VK_F1).Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"Apple", "pineapple", "apple", "applesauce"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 4 of 8"));
  });
  dev.Key('U').Then([&] {  // the add of kiwi, which the filter hides
    EXPECT_EQ(RowNames(dlg), (Names{"Apple", "pineapple", "apple", "applesauce"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: apple \u2014 4 of 7"));
  });
  dev.Key('U').Then([&] {  // pear is apple pie again, and shown
    EXPECT_EQ(RowNames(dlg), (Names{"apple pie", "Apple", "pineapple", "apple", "applesauce"}));
    EXPECT_EQ(Current(dlg), 0);
    EXPECT_EQ(FileBytes(), before);
  });
  dev.Key('O');  // sorted, then cleared: every record in the sort order
  ClearFilter();
  dev.Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"Apple", "apple", "apple pie", "applesauce", "banana", "cherry", "pineapple"}));
    EXPECT_EQ(Current(dlg), 0);  // still current
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(FileBytes(), before);
}

// A filter that keeps nothing: an empty grid whose keys do nothing harmful,
// and that Filter clears. An empty text is refused as Find refuses it.
TEST_F(BrowseFilter, AFilterThatKeepsNothingAndAnEmptyText) {
  CViewDlg dlg;
  dev.Key('L').Answer(IDOK).Key(VK_F1).Key(VK_F2).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Enter string for Search"));
    EXPECT_EQ(RowNames(dlg), kAll);
  });
  Filter("zzz");
  dev.Keys({VK_DOWN, VK_UP, VK_NEXT, VK_END, '4', '6', '2', '3', VK_RETURN, VK_RIGHT}).Then([&] {
    EXPECT_EQ(dlg.m_grid.GetItemCount(), 0);
    EXPECT_EQ(Current(dlg), -1);
    EXPECT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_NE(Strip().find("Filter: zzz \xE2\x80\x94 0 of 7"), std::string::npos) << dev.Text();
  });
  dev.Answer(IDOK).Key('K').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(dev.MessageBoxes()[1].text, CString(u"There are no records to count."));
  });
  dev.Answer(IDOK).Key('8').Type("a").Key(VK_F1).Then([&] { EXPECT_EQ(dev.MessageBoxes().size(), 3u); });
  dev.Key('7').Key(VK_RIGHT).Then([&] {
    EXPECT_EQ(Current(dlg), -1);
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: zzz \u2014 0 of 7"));
  });
  dev.Key('7');
  ClearFilter();
  dev.Then([&] {
    EXPECT_EQ(RowNames(dlg), kAll);
    EXPECT_EQ(Current(dlg), 0);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Each type's values as their display texts, most frequent first, ties in
// the order shown; the empty value is one line.
TEST_F(BrowseFilter, CountValuesListsEachColumnsDisplayTexts) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const Lines cases[] = {
      {{"apple pie", "1"}, {"Apple", "1"}, {"pineapple", "1"}, {"banana", "1"}, {"apple", "1"}, {"cherry", "1"}, {"applesauce", "1"}},
      {{"2.50", "3"}, {"3.00", "1"}, {"1.00", "1"}, {"7.00", "1"}, {"4.00", "1"}},
      {{"TRUE", "4"}, {"FALSE", "3"}},
      {{"2000-01-01", "4"}, {"2000-01-02", "2"}, {"1999-12-31", "1"}},
      {{"9:30", "5"}, {"14:5", "1"}, {"23:59", "1"}},
      {{"2001-01-01", "5"}, {"2001-01-01 12:00:00", "2"}},
      {{"(empty)", "3"}, {"Fresh", "1"}, {"fresh fruit", "1"}, {"old", "1"}, {"apple inside", "1"}},
  };
  CViewDlg dlg;
  for (size_t c = 0; c < std::size(cases); ++c) {
    if (c) dev.Key(VK_RIGHT);
    dev.Key('K').Then([&, c] {
      SCOPED_TRACE(c);
      EXPECT_EQ(CountLines(dev), cases[c]) << dev.Text();
    });
    dev.Key(c % 2 ? VK_ESCAPE : VK_F2).Then([&, c] {  // Back: the grid as it was
      EXPECT_EQ(RowNames(dlg), kAll);
      EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, static_cast<int>(c));
    });
  }
  dev.Key(VK_F2);
  dlg.DoModal();
}

// Enter filters on the line's value, added to the filter already on, so the
// grid shows the records the line counted.
TEST_F(BrowseFilter, EnterOnAValueFiltersOnItAndDrillsDown) {
  const auto before = FileBytes();
  CViewDlg dlg;
  int busy = 0;
  dev.Then([&] { busy = dev.BusyCount(); });
  dev.Keys({VK_RIGHT, VK_RIGHT}).Key('K').Then([&] {  // counted with the busy mark
    EXPECT_GT(dev.BusyCount(), busy);
    busy = dev.BusyCount();
  });
  dev.Key(VK_DOWN).Key(VK_RETURN).Then([&] {  // Paid: FALSE
    EXPECT_GT(dev.BusyCount(), busy);  // and filtered with it
    EXPECT_EQ(RowNames(dlg), (Names{"Apple", "apple", "applesauce"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: FALSE \u2014 3 of 7"));
    EXPECT_EQ(Current(dlg), 1);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 2);
  });
  dev.Key(VK_RIGHT).Key('K').Then([&] {
    EXPECT_EQ(CountLines(dev), (std::vector<std::pair<std::string, std::string>>{{"2000-01-01", "2"}, {"2000-01-02", "1"}}));
    EXPECT_TRUE(ScreenShows("Day : 2 values in 3 of 7 records")) << dev.Text();
  });
  dev.Key(VK_F1).Then([&] {
    EXPECT_EQ(RowNames(dlg), (Names{"apple", "applesauce"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: FALSE + 2000-01-01 \u2014 2 of 7"));
  });
  dev.Keys({VK_RIGHT, VK_RIGHT, VK_RIGHT}).Key('K').Key(VK_DOWN).Key(VK_RETURN).Then([&] {  // Note: (empty)
    EXPECT_EQ(RowNames(dlg), (Names{"applesauce"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: FALSE + 2000-01-01 + (empty) \u2014 1 of 7"));
  });
  ClearFilter();
  dev.Then([&] { EXPECT_EQ(RowNames(dlg), kAll); });
  // In the form the current field is the column counted.
  dev.Key('4').Key('7').Key(VK_DOWN).Key('K').Key(VK_RETURN).Then([&] {  // Price 2.50
    EXPECT_EQ(RowNames(dlg), (Names{"apple pie", "pineapple", "apple"}));
    EXPECT_EQ(dlg.m_fieldHeader.m_strText, CString(u"Filter: 2.50 \u2014 3 of 7 : Record 1"));
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace
