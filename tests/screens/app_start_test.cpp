/*
 * Starts the program through InitInstance on a scripted device and a scratch documents folder.
 * That call runs the database list until it is closed, so keys and checks are queued beforehand
 * and the script has to end with a key that leaves the list.
 */
#include "list_fixture.h"

namespace {

using AppStart = ListTest;

TEST_F(AppStart, CreatesTheDataFolderAndRunsTheListUntilExit) {
  MakeDatabase("a.pdb", "A");
  // Without this the later check could pass on a folder that was there before the start.
  ASSERT_FALSE(std::filesystem::exists(files.Documents("Quorva")));
  dev.Then([&] {
    EXPECT_TRUE(std::filesystem::is_directory(files.Documents("Quorva")));
    EXPECT_TRUE(ScreenShows("Profile Name"));
    EXPECT_NE(dynamic_cast<CQuorvaDlg*>(app.m_pMainWnd), nullptr);
  });
  dev.Key(VK_F2);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(dev.MessageBoxes().empty());
  // The list is gone by now, so the application must not keep pointing at it.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(AppStart, AnExistingEntryNamedQuorvaIsLeftAsItIs) {
  for (bool isFile : {false, true}) {
    // Removes what the previous round left, so the file and the folder are each tried alone.
    std::filesystem::remove_all(files.Documents("Quorva"));
    if (isFile)
      WriteBytes("Quorva", "a file");
    else
      std::filesystem::create_directory(files.Documents("Quorva"));
    dev.Key(VK_ESCAPE);  // the Back key ends the program as Exit does
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(std::filesystem::is_regular_file(files.Documents("Quorva")), isFile);
    EXPECT_TRUE(std::filesystem::exists(files.Documents("Quorva")));
  }
  EXPECT_TRUE(dev.MessageBoxes().empty());
}

TEST_F(AppStart, WithoutADocumentsFolderTheProgramStillStarts) {
  std::filesystem::remove_all(files.Documents());
  dev.Then([&] { EXPECT_TRUE(ScreenShows("Profile Name")); }).Key(VK_F2);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_FALSE(std::filesystem::exists(files.Documents()));
}

// The open database formats numbers with the application's decimal digits.
TEST_F(AppStart, TheDatabaseFollowsTheApplicationsDecimalDigits) {
  for (int digits : {0, 2, 9}) {
    app.m_nDecimalDigits = digits;
    EXPECT_EQ(app.m_database.DecimalDigits(), digits);
    // With 2 digits the text becomes 1.23, four characters; with 0 the point goes too, leaving
    // one.
    EXPECT_EQ(app.m_database.ApplyDecimalDigits(CString(u"1.23456789012")).GetLength(), digits ? 2 + digits : 1);
  }
}

}  // namespace
