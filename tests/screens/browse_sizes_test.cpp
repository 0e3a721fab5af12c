// The browser and its dialogs at the sizes a terminal takes: nothing drawn
// blank, nothing cut without a mark, no stale scroll after a resize.
#include "browse_fixture.h"

namespace {

class BrowseSizes : public BrowseTest {
 protected:
  BrowseSizes() : BrowseTest(100, 30) {}
  void MakeBooks() {
    MakeTable("books.pdb", "Books", {u"Title", u"Author"},
              {{u"The Long Valley", u"John Steinbeck"}, {u"Hyperion", u"Dan Simmons"},
               {u"Solaris", u"Stanislaw Lem"}, {u"Dune", u"Frank Herbert"}});
  }
  std::string Line(const std::string& text) const {
    std::string screen = dev.Text();
    size_t at = screen.find(text);
    if (at == std::string::npos) return {};
    size_t start = screen.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return screen.substr(start, screen.find('\n', at) - start);
  }
};

// The form, narrowed mid-work and widened again, shows every field's text.
TEST_F(BrowseSizes, AFormNarrowedAndWidenedShowsItsTexts) {
  MakeBooks();
  CViewDlg dlg;
  dev.Key('7').Resize(20, 8).Key(VK_DOWN).Resize(100, 30).Then([&] {
    EXPECT_NE(Line("Title").find("The Long Valley"), std::string::npos) << dev.Text();
    EXPECT_NE(Line("Author").find("John Steinbeck"), std::string::npos) << dev.Text();
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// The record editor, narrowed with the caret at the end of each text and
// widened again, shows the texts from their first letter.
TEST_F(BrowseSizes, AnEditDialogNarrowedAndWidenedShowsItsTexts) {
  MakeBooks();
  CViewDlg dlg;
  dev.Key('2').Resize(20, 8).Key(VK_TAB).Resize(100, 30).Then([&] {
    EXPECT_NE(Line("Title").find("The Long Valley"), std::string::npos) << dev.Text();
    EXPECT_NE(Line("Author").find("John Steinbeck"), std::string::npos) << dev.Text();
  });
  dev.Key(VK_F2).Key(VK_F2);
  dlg.DoModal();
}

// A Detail View message longer than the screen scrolls to its last word, at
// the normal size and at the smallest.
TEST_F(BrowseSizes, ALongDetailViewScrollsToItsEnd) {
  std::u16string words;
  for (int i = 1; i <= 600; ++i) words += CString::Format("word%d ", i).str();
  words += u"last";
  // Stored as built, past the editor's checks: the browser shows what a file holds.
  MakeTable("long.pdb", "Long", {u"Notes"}, {{u"short"}});
  CPDBDatabase& db = app.m_database;
  ASSERT_TRUE(db.OpenDatabase(app.m_strDatabasePath));
  std::vector<FieldValue> values(1);
  values[0].text = CString(words);
  auto bytes = BuildRecord(db, values);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_GE(db.ModifyRecord(0, bytes->data(), static_cast<int>(bytes->size())), 0);
  db.CloseDatabase();
  for (CSize size : {CSize(100, 30), CSize(20, 8)}) {
    SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
    CViewDlg dlg;
    dev.Resize(size.cx, size.cy).Key(VK_RETURN).Then([&] {
      EXPECT_TRUE(ScreenShows("word1 ")) << dev.Text();
      EXPECT_FALSE(ScreenShows("last")) << dev.Text();
    });
    dev.Key(VK_END).Then([&] { EXPECT_TRUE(ScreenShows("last")) << dev.Text(); });
    dev.Key(VK_RETURN).Key(VK_F2);
    dlg.DoModal();
  }
}

// At 20x8 a menu item or the form's strip cut by the window ends in "…"; a
// cut label keeps its key in sight.
TEST_F(BrowseSizes, CutMenuItemsAndTheStripEndInAnEllipsis) {
  MakeBooks();
  CViewDlg dlg;
  // Change View, then (the menu scrolled, wrapped) Sort by Column: each cut, each marked.
  dev.Resize(20, 8).Key(VK_F1).Key(VK_DOWN).Key(VK_DOWN).Then([&] {
    const std::string row = Line("Change Vi");
    EXPECT_EQ(row, "\xE2\x94\x82" "Change Vi\xE2\x80\xA6  [ 7 ] \xE2\x94\x82") << dev.Text();
  });
  dev.Keys({VK_UP, VK_UP, VK_UP, VK_UP}).Then([&] {
    const std::string row = Line("Sort by");
    EXPECT_EQ(row, "\xE2\x94\x82" "Sort by C\xE2\x80\xA6  [ O ] \xE2\x94\x82") << dev.Text();
  });
  dev.Key(VK_ESCAPE).Key('7').Then([&] {
    EXPECT_EQ(dev.Row(1).rfind("Books : Record 1 ", 0), 0u) << dev.Row(1);
    EXPECT_NE(dev.Row(1).find("\xE2\x80\xA6"), std::string::npos) << dev.Row(1);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

}  // namespace
