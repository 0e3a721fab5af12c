/*
 * Exercises the commands of the database list, the application's main screen, by shortcut, menu
 * and action key. A test puts databases in the documents folder, queues a script and runs the
 * dialog, whose commands act on the selected row and pass its path on through the application
 * object. Much of the checking concerns the return to the list: which row is selected, whether the
 * list has the focus and whether the shared database is closed again. Deletion is also run against
 * a file system that refuses to remove anything.
 */
#include <cerrno>

#include "list_fixture.h"
#include "resources/resource.h"
#include "tools/preferences.h"

namespace {

using ListCommands = ListTest;

const CString kCaption(u"Quorva");

TEST_F(ListCommands, MenuHasEveryCommandWithItsText) {
  CQuorvaDlg dlg;
  dev.Then([&] {
    const auto& items = dlg.m_commandBar.Menu().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, CString(u"Menu"));
    EXPECT_EQ(items[1].text, CString(u"Exit"));
    EXPECT_EQ(items[1].id, ID_EXIT);
    std::vector<std::pair<std::u16string, UINT>> popup;
    for (const auto& item : items[0].popup) popup.emplace_back(item.text.str(), item.id);
    // Texts are compared with their padding, including the blank after [ 2 ], and the ids as plain
    // numbers, so a change to either in the resources shows up here.
    EXPECT_EQ(popup, (std::vector<std::pair<std::u16string, UINT>>{{u"New Database           [ 1 ]", 32776},
                                                                   {u"Delete Database        [ 2 ] ", 32777},
                                                                   {u"Open Database                ", 32778},
                                                                   {u"Design View              [ 3 ]", 32779},
                                                                   {u"Preferences", 32812},
                                                                   {u"About...", 32822}}));
  });
  dev.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // the Back key ends the screen like Exit
}

// Deleting a row selects the row above it, else the new first row, else none.
TEST_F(ListCommands, DeleteAsksRemovesTheFileAndSelectsTheRightRow) {
  // With three rows, deleting row 2 selects row 1 and deleting row 1 selects row 0. Deleting row 0
  // selects the row that moves up into its place. Deleting the sole row leaves -1.
  struct {
    int rows;
    int downs;  // rows moved down from the top before deleting
    int want;
  } cases[] = {{1, 0, -1}, {3, 0, 0}, {3, 1, 0}, {3, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, delete row " << c.downs);
    // Files of the previous case would add rows to this one.
    std::filesystem::remove_all(files.Documents());
    for (int i = 0; i < c.rows; ++i) MakeDatabase("d" + std::to_string(i) + ".pdb", "Db" + std::to_string(i));
    CQuorvaDlg dlg;
    std::string name, path;
    std::vector<std::string> before;
    for (int i = 0; i < c.downs; ++i) dev.Key(VK_DOWN);
    dev.Then([&] {
      // The order of the rows is read from the list rather than assumed, so the name and path
      // belong to whatever row is about to be deleted.
      before = Column(dlg.m_listDatabases, 0);
      name = before[static_cast<size_t>(c.downs)];
      path = dlg.m_listDatabases.GetItemText(c.downs, 1).ToUtf8();
    });
    // This runs at once, before the queued steps. Boxes add up over the cases, so the count so far
    // is the base for the check of exactly one more.
    size_t boxes = dev.MessageBoxes().size();
    dev.Answer(IDYES).Key('2').Then([&] {
      ASSERT_EQ(dev.MessageBoxes().size(), boxes + 1);
      const ui::MessageBoxInfo& box = dev.MessageBoxes().back();
      EXPECT_EQ(box.text.ToUtf8(), "Are you sure to delete \"" + name + "\" Database?");
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
      // Taking the same row out of the earlier names gives the expected list, which also proves
      // that the others kept their order.
      before.erase(before.begin() + c.downs);
      EXPECT_EQ(Column(dlg.m_listDatabases, 0), before);
      EXPECT_EQ(Selected(dlg.m_listDatabases), c.want);
      EXPECT_TRUE(dlg.m_listDatabases.HasFocus());
      // The list shows device paths such as \My Documents\d0.pdb. The folder part is cut off to
      // find the same file in the scratch folder.
      EXPECT_FALSE(std::filesystem::exists(files.Documents(path.substr(std::string("\\My Documents\\").size()))));
      EXPECT_EQ(c.rows - 1, static_cast<int>(std::distance(std::filesystem::directory_iterator(files.Documents()),
                                                           std::filesystem::directory_iterator())));
    });
    dev.Key(VK_F2);
    dlg.DoModal();
  }
}

// No, and Enter, which a user presses to dismiss a box: the file stays.
TEST_F(ListCommands, AnsweringNoChangesNothing) {
  MakeDatabase("a.pdb", "A");
  MakeDatabase("b.pdb", "B");
  CQuorvaDlg dlg;
  std::vector<std::string> rows;
  dev.Key(VK_DOWN).Then([&] { rows = Column(dlg.m_listDatabases, 0); });
  // The queued No answers the box opened by E. The box opened by 2 gets the Enter instead, which
  // presses its default button, and MB_DEFBUTTON2 makes that No.
  dev.Answer(IDNO).Key('E').Key('2').Key(VK_RETURN).Then([&] {
    EXPECT_EQ(dev.MessageBoxes().size(), 2u);
    EXPECT_EQ(Column(dlg.m_listDatabases, 0), rows);
    EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
    EXPECT_TRUE(Exists("a.pdb") && Exists("b.pdb"));
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// A file system on which nothing can be removed.
class NoRemoveFileSystem final : public platform::FileSystem {
 public:
  // Opening still works as usual, so the tests can create databases and the list can read them.
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    return Posix().Open(path, mode, err);
  }
  // Counts the attempt and reports access denied without touching the file.
  int Remove(const std::string&) override {
    ++removes;
    return EACCES;
  }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int CreateDir(const std::string& path) override { return Posix().CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return Posix().SyncFolderOf(path); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }
  int removes = 0;
};

class ListUndeletable : public ListTest {
 protected:
  // The base class is constructed before the members of this one, so the file system passed to it
  // is static and exists already.
  ListUndeletable() : ListTest(40, 16, 96, fs) {}
  static NoRemoveFileSystem fs;
};
NoRemoveFileSystem ListUndeletable::fs;

TEST_F(ListUndeletable, AFileThatStaysIsReportedOnceWithItsRowGone) {
  MakeDatabase("a.pdb", "A");
  MakeDatabase("b.pdb", "B");
  CQuorvaDlg dlg;
  // Row 0 held open, as the record browser leaves it.
  dev.Then([&] { ASSERT_TRUE(app.m_database.OpenDatabase(dlg.m_listDatabases.GetItemText(0, 1))); });
  // The counter is static and outlives a single test, so it starts from zero here.
  fs.removes = 0;
  dev.Answer(IDYES).Answer(IDOK).Key('2').Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 2u);
    const ui::MessageBoxInfo& box = dev.MessageBoxes()[1];
    EXPECT_EQ(box.text, CString(u"Could not delete the database."));
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_EQ(fs.removes, 2) << "one retry after closing the open database, no more";
    EXPECT_FALSE(app.m_database.IsOpen());
    // The row goes even though the file stays, so the list now differs from the folder.
    EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 1);
    EXPECT_EQ(Selected(dlg.m_listDatabases), 0);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  EXPECT_TRUE(Exists("a.pdb") && Exists("b.pdb"));
}

TEST_F(ListCommands, OnAnEmptyListTheRowCommandsDoNothing) {
  CQuorvaDlg dlg;
  // Delete, Design View by key and menu, Open by the action key and menu.
  dev.Keys({'2', 'E', '3', 'R', VK_RETURN}).Key(VK_F1).Key(VK_DOWN).Key(VK_RETURN);  // Delete Database
  dev.Key(VK_F1).Keys({VK_DOWN, VK_DOWN, VK_RETURN});                                // Open Database
  dev.Key(VK_F1).Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});                       // Design View
  dev.Then([&] {
    EXPECT_TRUE(dev.MessageBoxes().empty());
    // An empty path shows that no command got as far as choosing a database.
    EXPECT_TRUE(app.m_strDatabasePath.IsEmpty());
    EXPECT_TRUE(ScreenShows("Profile Name"));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// Each shortcut, as digit and as letter in either case, reaches its screen.
TEST_F(ListCommands, NumberAndLetterKeysStartTheirCommands) {
  MakeDatabase("Stock.pdb", "Stock");
  struct {
    UINT vk;
    unsigned mods;
    const char* shows;
    UINT close;
  } cases[] = {{'1', 0, "Enter Table Name :", VK_F2},
               {'W', 0, "Enter Table Name :", VK_F2},
               {'W', ui::kModShift, "Enter Table Name :", VK_F2},
               {'3', 0, "Field Name", VK_ESCAPE},
               {'R', 0, "Field Name", VK_ESCAPE},
               {'R', ui::kModShift, "Field Name", VK_ESCAPE}};
  CQuorvaDlg dlg;
  // The cases run in one dialog, so each must return to the list with row 0 selected before the
  // next key. The steps refer to entries of cases, which lives until DoModal has run them.
  for (const auto& c : cases) {
    dev.Key(c.vk, c.mods).Then([&] { EXPECT_TRUE(ScreenShows(c.shows)) << char(c.vk) << "\n" << dev.Text(); });
    dev.Key(c.close).Then([&] {
      EXPECT_TRUE(ScreenShows("Profile Name"));
      EXPECT_EQ(Selected(dlg.m_listDatabases), 0);
    });
  }
  for (UINT vk : {UINT{'2'}, UINT{'E'}}) {
    // Both keys get a No, so Stock is still there for the checks that follow.
    dev.Answer(IDNO).Key(vk);
  }
  dev.Keys({'4', 'S', 'Q', '0'}).Then([&] {
    EXPECT_EQ(dev.MessageBoxes().size(), 2u) << "2 and E ask; other keys do nothing";
    EXPECT_TRUE(ScreenShows("Stock"));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(ListCommands, DesignViewShowsTheSelectedDatabaseAndClosesItAfterwards) {
  MakeDatabase("a.pdb", "A");
  CQuorvaDlg dlg;
  dev.Key(VK_F1).Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}).Then([&] {
    EXPECT_TRUE(ScreenShows("Name")) << dev.Text();
    EXPECT_TRUE(ScreenShows("32765"));
    EXPECT_TRUE(app.m_database.IsOpen());
    // The path handed over is the one in the row's second column, in device form.
    EXPECT_EQ(app.m_strDatabasePath, CString(u"\\My Documents\\a.pdb"));
  });
  dev.Key(VK_F1).Then([&] {
    // Design View leaves the database open and the list closes it on return. If it stayed open, it
    // would still hold the file when the next command needs it.
    EXPECT_FALSE(app.m_database.IsOpen());
    EXPECT_TRUE(dlg.m_listDatabases.HasFocus());
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST_F(ListCommands, PreferencesAndAboutComeBackToTheRememberedRow) {
  MakeDatabase("a.pdb", "A");
  MakeDatabase("b.pdb", "B");
  CQuorvaDlg dlg;
  // Row 1 is selected first, because a return that merely fell back to the first row would go
  // unnoticed with row 0.
  dev.Key(VK_DOWN);
  // Preferences: the menu's fifth item; its Cancel soft key closes it.
  dev.Key(VK_F1).Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}).Then([&] {
    EXPECT_TRUE(ScreenShows("Default View")) << dev.Text();
  });
  dev.Key(VK_F2).Then([&] { EXPECT_EQ(Selected(dlg.m_listDatabases), 1); });
  // About: the last item.
  const std::initializer_list<UINT> kAbout = {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};
  dev.Key(VK_F1).Keys(kAbout).Then([&] {
    EXPECT_TRUE(ScreenShows("Quorva"));
    EXPECT_TRUE(ScreenShows("Version 1.0"));
    EXPECT_TRUE(ScreenShows("[Q]")) << "the program icon";
    EXPECT_EQ(dev.Row(dev.Screen().Height() - 1).substr(0, 5), "F1 OK");
    EXPECT_NE(dev.Row(dev.Screen().Height() - 1).find("Cancel F2"), std::string::npos);
  });
  // The soft key is labelled Cancel but must leave the box open, which is why F1 and the Back key
  // are tried separately.
  dev.Key(VK_F2).Then([&] { EXPECT_TRUE(ScreenShows("Version 1.0")) << "Cancel has no action"; });
  dev.Key(VK_F1).Then([&] {
    EXPECT_FALSE(ScreenShows("Version 1.0"));
    EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
  });
  dev.Key(VK_F1).Keys(kAbout).Key(VK_ESCAPE).Then([&] {
    EXPECT_FALSE(ScreenShows("Version 1.0")) << "the Back key closes the About box";
    EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(ListCommands, StartLoadsThePreferencesIntoTheApplication) {
  // Saved before the dialog exists, since starting the list is what loads the values. The four
  // differ from each other, so a mix-up between them would show.
  ASSERT_TRUE(SavePreferences(1, 5, 60, 90));
  CQuorvaDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(app.m_nDefaultView, 1);
    EXPECT_EQ(app.m_nDecimalDigits, 5);
    EXPECT_EQ(app.m_nTextFieldHeight, 60);
    EXPECT_EQ(app.m_nColumnWidth, 90);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST_F(ListCommands, TheListFillsTheScreenAndFollowsResizes) {
  MakeDatabase("a.pdb", "A");
  CQuorvaDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(dlg.m_listDatabases.GetRectInParent(), CRect(0, 0, 240, 280));  // 40 x (16 - 2) cells
    EXPECT_EQ(dlg.m_listDatabases.GetColumnWidth(0), 120);
    EXPECT_EQ(dlg.m_listDatabases.GetColumnWidth(1), 170);
  });
  // Two rows are not available to the list, so it gets 60 x 6 = 360 by (20 - 2) x 20 = 360 pixels.
  dev.Resize(60, 20).Then([&] { EXPECT_EQ(dlg.m_listDatabases.GetRectInParent(), CRect(0, 0, 360, 360)); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

}  // namespace

namespace {

// Enter and the menu's "Open Database" run the browser on the selected row;
// after "Back" the list selects that row again, after the Back key it keeps focus.
TEST_F(ListCommands, OpenDatabaseRunsTheBrowserAndReselectsTheRow) {
  MakeDatabase("a.pdb", "Alpha");
  MakeDatabase("b.pdb", "Beta");
  struct {
    // The second case goes through the menu, where two Downs reach Open Database. The third leaves
    // by the Back key instead of the soft key.
    std::vector<UINT> open;
    UINT leave;
  } cases[] = {{{VK_RETURN}, VK_F2}, {{VK_F1, VK_DOWN, VK_DOWN, VK_RETURN}, VK_F2}, {{VK_RETURN}, VK_ESCAPE}};
  for (const auto& c : cases) {
    CQuorvaDlg dlg;
    std::string name;
    dev.Key(VK_DOWN).Then([&] { name = dlg.m_listDatabases.GetItemText(1, 0).ToUtf8(); });
    for (UINT k : c.open) dev.Key(k);
    dev.Then([&] {
      EXPECT_EQ(dev.Row(0), " Quorva");
      // The browser's first heading is Name and the list's is Profile Name, which tells the two
      // screens apart here and after the return.
      EXPECT_EQ(dev.Row(1).substr(0, 4), "Name");
      EXPECT_EQ(app.m_strDatabasePath.ToUtf8(), dlg.m_listDatabases.GetItemText(1, 1).ToUtf8());
      // Compares the name in the header of the open file with the row's name, which shows that the
      // browser really opened the selected database.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(app.m_database.GetHeader().name)), name);
    });
    dev.Key(c.leave).Then([&] {
      EXPECT_EQ(Selected(dlg.m_listDatabases), 1);
      EXPECT_TRUE(dlg.m_listDatabases.HasFocus());
      EXPECT_EQ(dev.Row(1).substr(0, 12), "Profile Name");
    });
    dev.Key(VK_ESCAPE);
    dlg.DoModal();
    // The browser leaves its database open in the application object, which all three passes
    // share, so it is closed before the next one starts.
    app.m_database.CloseDatabase();
  }
}

}  // namespace
