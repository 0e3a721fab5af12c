#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "list_fixture.h"
#include "resources/resource.h"

namespace {

using ListScan = ListTest;

// Every database below the documents folder, at any depth, the last one found
// on top: the reverse of a depth-first walk in the folder's own order.
TEST_F(ListScan, ListsDatabasesAtAnyDepthInReverseScanOrder) {
  MakeDatabase("Top.pdb", "Top");
  MakeDatabase("a/One.pdb", "One");
  MakeDatabase("a/b/c/Deep.pdb", "Deep");
  MakeDatabase("Quorva/InData.pdb", "InData");
  MakeDatabase(".hidden/Hid.pdb", "Hid");
  MakeDatabase("z/Last.pdb", "Last");
  WriteBytes("a/readme.txt", "not a database");

  // The walk a depth-first scan makes, from the host's own enumeration.
  std::vector<std::string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(files.Documents()); it != decltype(it)(); ++it)
    if (it->is_regular_file() && it->path().extension() == ".pdb")
      found.push_back("\\My Documents\\" + std::filesystem::relative(it->path(), files.Documents()).string());
  for (auto& p : found) std::replace(p.begin(), p.end(), '/', '\\');
  std::reverse(found.begin(), found.end());

  CQuorvaDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(Column(dlg.m_listDatabases, 1), found);
    ASSERT_EQ(dlg.m_listDatabases.GetItemCount(), 6);
    EXPECT_EQ(Selected(dlg.m_listDatabases), 0);
    EXPECT_TRUE(dlg.m_listDatabases.HasFocus());
    EXPECT_EQ(dlg.m_listDatabases.GetColumnHeading(0), CString(u"Profile Name"));
    EXPECT_EQ(dlg.m_listDatabases.GetColumnHeading(1), CString(u"Profile Path"));
    EXPECT_GT(dev.BusyCount(), 0) << "the scan shows the wait cursor";
    EXPECT_FALSE(dev.Busy());
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// File and folder names are bytes: "caf\xe9" is Latin-1, not UTF-8. Such a
// database is listed, shown with "?" for each such byte, and the name kept
// underneath still reaches the very file.
TEST_F(ListScan, NamesThatAreNotUtf8AreListedShownWithQuestionMarksAndReachTheirFile) {
  MakeDatabase("caf\xe9.pdb", "Cafe");
  MakeDatabase("d\xe9p\xf4t/Stock.pdb", "Stock");
  CQuorvaDlg dlg;
  dev.Then([&] {
    ASSERT_EQ(dlg.m_listDatabases.GetItemCount(), 2);
    EXPECT_TRUE(ScreenShows("caf?")) << dev.Text();
    const CString inFolder(u"\\My Documents\\d\xDCE9p\xDCF4t\\Stock.pdb");
    EXPECT_TRUE(dlg.m_listDatabases.GetItemText(0, 1) == inFolder || dlg.m_listDatabases.GetItemText(1, 1) == inFolder);
  });
  // Delete both, from the top: each file goes.
  dev.Answer(IDYES).Key('2').Answer(IDYES).Key('2').Then([&] { EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 0); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(Exists("caf\xe9.pdb"));
  EXPECT_FALSE(Exists("d\xe9p\xf4t/Stock.pdb"));
  EXPECT_TRUE(Exists("d\xe9p\xf4t"));
}

TEST_F(ListScan, NameAndHeaderDecideWhatIsListed) {
  const std::string longName(32, 'N');  // fills the name field: no zero byte
  MakeDatabase("a.pdb", "lower");
  MakeDatabase("data.PDB", "upper");
  MakeDatabase("apdb", "bare");
  MakeDatabase("data.Pdb", "mixed case");
  MakeDatabase("pdb1.pdb", "first pdb not last");
  MakeDatabase("a.pdb.bak", "backup");
  // The right type and creator, and a field list that starts inside the file,
  // make a database; the rest of the header is not looked at.
  std::string header(78, '\0');
  header.replace(0, 5, "Valid");
  header.replace(52, 4, std::string("\0\0\0\x4c", 4));  // the field count in the last two bytes
  header.replace(60, 8, "ZNTHQRVA");
  WriteBytes("bare-header.pdb", header);
  std::string noList = header;
  noList.replace(52, 4, std::string(4, '\0'));
  WriteBytes("no-field-list.pdb", noList);
  std::string pastEnd = header;
  pastEnd.replace(52, 4, std::string("\0\0\0\x4d", 4));  // its count would end past the file
  WriteBytes("list-past-end.pdb", pastEnd);
  std::string full = header;
  full.replace(0, 32, longName);
  WriteBytes("Long.pdb", full);
  WriteBytes("notes.pdb", std::string(200, 'x'));  // not a database header
  WriteBytes("short.pdb", header.substr(0, 67));   // cut inside the creator
  WriteBytes("empty.pdb", "");
  header.replace(60, 8, "ZNTHQRVB");
  WriteBytes("other-creator.pdb", header);
  // Not a file: skipped, and no wait for a writer that never comes.
  ASSERT_EQ(mkfifo(files.Documents("pipe.pdb").c_str(), 0600), 0);

  CQuorvaDlg dlg;
  dev.Then([&] {
    std::vector<std::string> names = Column(dlg.m_listDatabases, 0);
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {longName, "Valid", "bare", "lower", "upper"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_TRUE(ScreenShows("NNNN\u2026")) << "a name cut by its column says so\n" << dev.Text();
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST(DatabaseExtension, FirstOccurrenceMustEndTheName) {
  struct {
    const char16_t* name;
    bool listed;
  } cases[] = {{u"a.pdb", true},    {u"a.PDB", true},     {u"apdb", true},     {u"pdb", true},
               {u"a.Pdb", false},   {u"pdb1.pdb", false}, {u"a.pdb.x", false}, {u"PDBa.PDB", false},
               {u"pdb.PDB", false}, {u"x.PDBpdb", true},  {u"readme", false},  {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(HasDatabaseExtension(CString(c.name)), c.listed) << CString(c.name).ToUtf8();
}

TEST_F(ListScan, RowsAlternateWhiteAndLavenderAndTheSelectionKeepsItsColours) {
  for (int i = 0; i < 4; ++i) MakeDatabase("db" + std::to_string(i) + ".pdb", "Db" + std::to_string(i));
  CQuorvaDlg dlg;
  // Screen rows: 0 caption, 1 headings, 2.. items.
  auto rowColour = [&](int item) { return dev.CellAt(2, 2 + item).bg; };
  dev.Then([&] {
    EXPECT_EQ(rowColour(0), ui::kHighlightColor);  // selected
    EXPECT_EQ(dev.CellAt(2, 2).fg, ui::kHighlightTextColor);
    EXPECT_EQ(rowColour(1), kAlternateRowColor);
    EXPECT_EQ(rowColour(2), RGB(255, 255, 255));
    EXPECT_EQ(rowColour(3), kAlternateRowColor);
    EXPECT_EQ(kAlternateRowColor, RGB(206, 207, 255));
  });
  dev.Key(VK_DOWN).Then([&] {
    EXPECT_EQ(rowColour(0), RGB(255, 255, 255));
    EXPECT_EQ(rowColour(1), ui::kHighlightColor);
    EXPECT_EQ(rowColour(2), RGB(255, 255, 255));
    // Path column too: the shade covers the whole row.
    EXPECT_EQ(dev.CellAt(30, 2 + 3).bg, kAlternateRowColor);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
}

// The program's open database locks nobody out: the scan reads it beside it.
TEST_F(ListScan, ADatabaseHeldOpenIsListed) {
  MakeDatabase("Held.pdb", "Held");
  ASSERT_TRUE(app.m_database.OpenDatabase(CString(u"\\My Documents\\Held.pdb")));
  CQuorvaDlg dlg;
  dev.Then([&] { EXPECT_EQ(Column(dlg.m_listDatabases, 0), std::vector<std::string>{"Held"}); });
  dev.Key(VK_F2);
  dlg.DoModal();
}

TEST_F(ListScan, NoDocumentsFolderGivesAnEmptyList) {
  std::filesystem::remove_all(files.Documents());
  CQuorvaDlg dlg;
  dev.Then([&] {
    EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 0);
    EXPECT_EQ(dlg.m_listDatabases.GetSelectionMark(), -1);
  });
  dev.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// 10,000 files in 100 folders, 200 of them databases: the list is up well
// within a second (the figure is printed; the bound leaves room for sanitizers).
TEST_F(ListScan, TenThousandFilesScanQuickly) {
  for (int f = 0; f < 100; ++f) {
    std::string folder = "f" + std::to_string(f) + "/";
    for (int i = 0; i < 98; ++i) WriteBytes(folder + "file" + std::to_string(i) + ".txt", "plain text");
    MakeDatabase(folder + "A.pdb", "A" + std::to_string(f));
    MakeDatabase(folder + "B.pdb", "B" + std::to_string(f));
  }
  CQuorvaDlg dlg;
  auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  dev.Then([&] {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(dlg.m_listDatabases.GetItemCount(), 200);
  });
  dev.Key(VK_F2);
  dlg.DoModal();
  std::printf("scan of 10,000 files (200 databases) to the first screen: %.3f s\n", seconds);
  EXPECT_LT(seconds, 3.0);
}

}  // namespace
