// The program as a user meets it: started in a tmux pane on a scratch
// documents folder, driven by keys, read back from the pane.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

std::string Binary() {
  const char* env = std::getenv("QUORVA_BINARY");
  return env && *env ? env : QUORVA_BINARY_PATH;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Output and exit status of a shell command.
std::pair<std::string, int> Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {out, -1};
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The terminal's modes as `stty -a` prints them, without the window size:
// a test may resize the pane, and the size is not a mode the program restores.
std::string Modes(const std::string& path) {
  std::string s = ReadAll(path);
  for (const char* key : {"rows ", "columns "}) {
    size_t at = s.find(key);
    if (at == std::string::npos) continue;
    size_t end = s.find("; ", at);
    s.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
  }
  return s;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux >/dev/null 2>&1").second != 0) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directories(m_dir / "docs");
    std::filesystem::create_directories(m_dir / "config");
    std::filesystem::create_directories(m_dir / "state");
    m_tmux = "tmux -S " + Quote(m_dir / "tmux") + " -f /dev/null";
  }
  void TearDown() override {
    if (!m_tmux.empty()) Shell(m_tmux + " kill-server 2>/dev/null");
  }

  std::string Docs(const std::string& name = "") const { return m_dir / ("docs" + (name.empty() ? "" : "/" + name)); }
  void Quorva(const std::string& args) {
    // Its own device root: the temporary file and journal never meet a parallel test's.
    auto [out, rc] = Shell("env XDG_STATE_HOME=" + Quote(m_dir / "state") + " XDG_CONFIG_HOME=" + Quote(m_dir / "config") +
                           " " + Quote(Binary()) + " " + args + " 2>&1");
    ASSERT_EQ(rc, 0) << args << "\n" << out;
  }

  // Starts the program in an 80x24 pane; its exit status and the terminal's
  // modes afterwards land in the scratch folder.
  void Start(const std::string& term = "xterm-256color") {
    std::string env = "env -u NO_COLOR QUORVA_DOCUMENTS= XDG_CONFIG_HOME=" + Quote(m_dir / "config") +
                      " XDG_STATE_HOME=" + Quote(m_dir / "state") + " TERM=" + term + " " + m_extraEnv;
    std::string script = "stty -a > " + Quote(m_dir / "stty-before") + "; " + env + " " + Quote(Binary()) + " " +
                         Quote(Docs()) + "; echo rc=$? > " + Quote(m_dir / "rc") + "; stty -a > " +
                         Quote(m_dir / "stty-after") + "; echo ended; sleep 60";
    Shell(m_tmux + " new-session -d -x 80 -y 24 " + Quote("sh -c " + Quote(script)));
    // The modes are recorded before a test goes on to resize the pane.
    for (int i = 0; i < 100 && ReadAll(m_dir / "stty-before").find("speed") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string Screen() { return Shell(m_tmux + " capture-pane -p").first; }
  void Keys(const std::string& keys) {
    Shell(m_tmux + " send-keys " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void Type(const std::string& text) { Keys("-l " + Quote(text)); }
  // Up to 15 s: a test waits only as long as the text takes to show, and a
  // machine running the whole suite at once can take seconds to start one.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The program ended with status 0 and gave the terminal back as it found it.
  void ExpectCleanExit() {
    ASSERT_TRUE(WaitFor("ended")) << Screen();
    EXPECT_EQ(ReadAll(m_dir / "rc"), "rc=0\n");
    EXPECT_EQ(Modes(m_dir / "stty-after"), Modes(m_dir / "stty-before"));
    EXPECT_EQ(Screen().find("Profile Name"), std::string::npos) << "the program's screen is gone";
  }

  TempDir m_dir;
  std::string m_tmux;
  std::string m_extraEnv;  // more NAME=value words for the program's environment
};

TEST_F(EndToEnd, ListShowsTheDatabasesAndExitRestoresTheTerminal) {
  Quorva("create " + Quote(Docs("Books.pdb")) + " Title:TEXT Year:NUMBER");
  std::filesystem::create_directories(Docs("sub/deeper"));
  Quorva("create " + Quote(Docs("sub/deeper/Stock.pdb")) + " Item:TEXT");
  Start();
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  std::string screen = Screen();
  EXPECT_NE(screen.find("\\My Documents\\Books.pdb"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\\My Documents\\sub\\deeper\\Stock.pdb"), std::string::npos) << screen;
  EXPECT_NE(screen.find("F1 Menu"), std::string::npos);
  EXPECT_NE(screen.find("Exit F2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(Docs("Quorva"))) << "the data folder is made at start";
  Keys("F2");
  ExpectCleanExit();
}

TEST_F(EndToEnd, NewDatabaseIsCreatedThroughTheScreens) {
  Start();
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("1");
  ASSERT_TRUE(WaitFor("Enter Table Name :")) << Screen();
  Type("Garden");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Field Type")) << Screen();
  Keys("1");
  ASSERT_TRUE(WaitFor("Column Name")) << Screen();
  Type("Plant");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Plant")) << Screen();
  Keys("4");
  ASSERT_TRUE(WaitFor("Do you want to create new Database now")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("New Database created Successfully")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("\\My Documents\\Garden.pdb")) << Screen();

  auto [info, rc] = Shell(Quote(Binary()) + " info " + Quote(Docs("Garden.pdb")) + " 2>&1");
  EXPECT_EQ(rc, 0) << info;
  EXPECT_NE(info.find("Plant"), std::string::npos) << info;
  EXPECT_NE(info.find("Garden"), std::string::npos) << info;
  Keys("Escape");  // the Back key ends the program as Exit does
  ExpectCleanExit();
}

// Open a database from the list, move in its grid, delete a record and find
// the file changed.
TEST_F(EndToEnd, BrowserOpensFromTheListMovesAndDeletesARecord) {
  const std::string file = Docs("Crew.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT City:TEXT Age:NUMBER");
  for (const char* row : {"Ada Paris 36", "Bo Rome 41", "Cy Oslo 29"}) {
    std::istringstream in(row);
    std::string name, city, age;
    in >> name >> city >> age;
    Quorva("add " + Quote(file) + " " + name + " " + city + " " + age);
  }
  // Stored as the bytes E9 and 1B: Latin-1 on screen, and no escape sequence reaches the terminal.
  Quorva("add " + Quote(file) + " " + Quote("D\u00e9\x1b[7m") + " Nice 50");
  Start();
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  std::string screen = Screen();
  EXPECT_NE(screen.find("Name"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Oslo"), std::string::npos) << screen;
  EXPECT_NE(screen.find("D\u00e9?[7m"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Nice"), std::string::npos) << screen;
  Keys("Down");
  Keys("Right");
  Keys("Enter");  // the current field in full
  ASSERT_TRUE(WaitFor("Column Name : City")) << Screen();
  EXPECT_NE(Screen().find("Rome"), std::string::npos) << Screen();
  Keys("Enter");
  Keys("3");
  ASSERT_TRUE(WaitFor("Are you sure to delete record no. 2 ?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  for (int i = 0; i < 50 && Screen().find("Rome") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Screen().find("Rome"), std::string::npos) << Screen();

  Keys("F2");  // "Back": the list again, its row selected
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("F2");
  ExpectCleanExit();
  // The program holds its open database to itself; once it has ended the file shows the change.
  auto [dump, rc] = Shell(Quote(Binary()) + " dump " + Quote(file) + " 2>&1");
  EXPECT_EQ(rc, 0) << dump;
  // dump shows the control character escaped, never raw.
  EXPECT_EQ(dump, "Name\tCity\tAge\nAda\tParis\t36.00\nCy\tOslo\t29.00\nD\u00e9\\x1b[7m\tNice\t50.00\n");
}

// With the browser open on a database, and still after Back to the list,
// other processes read it as ever: dump, list, find FOLDER and sql see it.
TEST_F(EndToEnd, ABrowserOpenOnADatabaseShutsNoReaderOut) {
  const std::string file = Docs("Crew.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT City:TEXT");
  Quorva("add " + Quote(file) + " Ada Paris");
  Start();
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Paris")) << Screen();
  auto readers = [&](const std::string& when) {
    const std::string run = "env XDG_STATE_HOME=" + Quote(m_dir / "other-state") + " " + Quote(Binary()) + " ";
    const std::pair<std::string, std::string> commands[] = {
        {"dump " + Quote(file), "Name\tCity\nAda\tParis\n"},
        {"list " + Quote(Docs()), "Crew\t" + file + "\n"},
        {"find " + Quote(Docs()) + " Paris", file + "\t1\tCity\tParis\n"},
        {"sql " + Quote(Docs()) + " " + Quote("SELECT City FROM Crew"), "City\nParis\n"},
    };
    for (const auto& [command, expected] : commands) {
      auto [out, rc] = Shell(run + command + " 2>&1");
      EXPECT_EQ(rc, 0) << when << ": " << command << "\n" << out;
      EXPECT_EQ(out, expected) << when << ": " << command;
    }
  };
  readers("the browser open");
  Keys("F2");  // Back: the list again
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  readers("back on the list");
  Keys("F2");
  ExpectCleanExit();
}

TEST_F(EndToEnd, ATerminalThatCannotPlaceTheCursorIsRefused) {
  Start("dumb");
  ASSERT_TRUE(WaitFor("ended")) << Screen();
  EXPECT_NE(Screen().find("the terminal \"dumb\" cannot place the cursor"), std::string::npos) << Screen();
  EXPECT_EQ(ReadAll(m_dir / "rc"), "rc=1\n");
  EXPECT_EQ(Modes(m_dir / "stty-after"), Modes(m_dir / "stty-before"));
}

TEST_F(EndToEnd, TheFormShowsOneRecordAndMovesBetweenRecords) {
  Quorva("create " + Quote(Docs("Books.pdb")) + " Title:TEXT Year:NUMBER Read:TRUE/FALSE");
  for (const char* title : {"Dune", "Café Society", "Emma"})
    Quorva("add " + Quote(Docs("Books.pdb")) + " " + Quote(title) + " 1965 TRUE");
  auto [before, rc] = Shell(Quote(Binary()) + " dump " + Quote(Docs("Books.pdb")));
  ASSERT_EQ(rc, 0);
  Start();
  ASSERT_TRUE(WaitFor("Books.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Title")) << Screen();
  Keys("Down 7");  // the second record, then Change View
  ASSERT_TRUE(WaitFor("Books : Record 2 of 3")) << Screen();
  EXPECT_NE(Screen().find("Café Society"), std::string::npos) << "Latin-1 text in a UTF-8 terminal\n" << Screen();
  Keys("Right");
  ASSERT_TRUE(WaitFor("Books : Record 3 of 3")) << Screen();
  Keys("Up");  // field 0 of a record: back to the one before
  ASSERT_TRUE(WaitFor("Books : Record 2 of 3")) << Screen();
  Keys("4");
  ASSERT_TRUE(WaitFor("Books : Record 1 of 3")) << Screen();
  EXPECT_NE(Screen().find("Dune"), std::string::npos) << Screen();
  Keys("Down Down 7");  // to the grid on record 1, field 2
  ASSERT_TRUE(WaitFor("Read")) << Screen();
  EXPECT_EQ(Screen().find("Books : Record"), std::string::npos) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("F2");
  ExpectCleanExit();
  EXPECT_EQ(Shell(Quote(Binary()) + " dump " + Quote(Docs("Books.pdb"))).first, before) << "browsing changes nothing";
}

// The record tools as a user drives them: add, modify and delete through the
// edit dialog, Find and Find Next, Record Number, Arithmetic, and the field
// actions handing one operand to stand-ins for the browser and xdg-open.
TEST_F(EndToEnd, RecordsAreAddedFoundChangedAndDeletedThroughTheScreens) {
  const std::string file = Docs("Crew.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT City:TEXT Age:NUMBER Born:DATE Crew:TRUE/FALSE Web:TEXT");
  Quorva("add " + Quote(file) + " Ada Paris 36 2001-02-03 TRUE " + Quote("example.org/a b; rm -rf ~"));
  Quorva("add " + Quote(file) + " Bo Rome 41 1999-12-31 FALSE " + Quote("-f me@x $(id)"));
  // Each stand-in writes its name, how many arguments it got and each of them, one per line.
  std::filesystem::create_directories(m_dir / "bin");
  for (const char* name : {"browser", "xdg-open"}) {
    const std::string path = m_dir / ("bin/" + std::string(name));
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' " << name << " \"$#\" \"$@\" >> " << Quote(m_dir / "launched")
                        << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  m_extraEnv = "BROWSER=" + Quote(m_dir / "bin/browser") + " PATH=" + Quote(m_dir / "bin") + ":\"$PATH\"";
  Start();
  ASSERT_TRUE(WaitFor("Crew.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();

  // Add: one editor per field. The picker takes typed digits, Right moves to
  // its next part, and Down first lowers the part it is on (the year), then
  // leaves.
  Keys("1");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  Type("Cy");
  Keys("Down");
  Type("Oslo");
  Keys("Down");
  Type("29.5x");  // the letter is not typed into a number
  Keys("Down");
  Type("05");
  Keys("Right");
  Type("3");
  Keys("Right");
  Type("1999");
  Keys("Down");
  Keys("Right Right");  // TRUE
  Keys("Down");
  Type("cy@example.org");
  Keys("BSpace");  // Back deletes a character and keeps the dialog
  Type("g");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Do you want to insert new record?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  EXPECT_NE(Screen().find("29.50"), std::string::npos) << Screen();

  // Modify the second record: Bo moves to Lyon.
  Keys("5");
  ASSERT_TRUE(WaitFor("Record Number :")) << Screen();
  Type("9");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Specified Record does not exits")) << Screen();
  Keys("Enter");
  Keys("Left Delete");  // Back would close the dialog
  Type("2");
  Keys("F1");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  Keys("2");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  Keys("Down End BSpace BSpace BSpace BSpace");
  Type("Lyon");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Do you want to save changes?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("Lyon")) << Screen();

  // Find "y" over all fields, then Find Next; Enter shows the current field.
  auto ExpectCurrentField = [&](const std::string& column, const std::string& value) {
    Keys("Enter");
    EXPECT_TRUE(WaitFor("Column Name : " + column)) << Screen();
    EXPECT_NE(Screen().find(value), std::string::npos) << Screen();
    Keys("Enter");
  };
  Keys("8");
  ASSERT_TRUE(WaitFor("Search For :")) << Screen();
  Type("Y");
  Keys("F1");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  ExpectCurrentField("City", "Lyon");
  Keys("9");
  ExpectCurrentField("Name", "Cy");
  Keys("9");
  ExpectCurrentField("Web", "cy@example.org");
  Keys("9");
  ASSERT_TRUE(WaitFor("Quorva finished searching database.")) << Screen();
  Keys("Enter");
  Keys("9");  // rests until the next Find
  EXPECT_EQ(Screen().find("Not Found."), std::string::npos) << Screen();

  // Case Sensitive and Begin With: only the field that starts with a small c.
  Keys("8");
  ASSERT_TRUE(WaitFor("Search For :")) << Screen();
  Type("c");
  Keys("Down Down Space Down Space F1");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  ExpectCurrentField("Web", "cy@example.org");

  // Arithmetic over Age, two columns right of Name.
  Keys("4");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Arithmetic")) << Screen();
  // From the top round to the end: Count Values, Filter, Undo, Sort by Column, Send Mail, Open URL.
  Keys("Up Up Up Up Up Up Up Enter");
  ASSERT_TRUE(WaitFor("Select Column Name :")) << Screen();
  Keys("Right Right");
  ASSERT_TRUE(WaitFor("106.50")) << Screen();
  EXPECT_NE(Screen().find("35.50"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("29.50"), std::string::npos) << Screen();
  Keys("F1");

  // The field actions on the Web field: record 1 to the browser, record 2 to
  // the mailer, and the Talk key on record 3's Age.
  Keys("4 Right Right Right Right Right");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Open URL")) << Screen();
  Keys("Up Up Up Up Up Up Enter");  // past Count Values, Filter, Undo and Sort by Column
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  Keys("Down F1");
  ASSERT_TRUE(WaitFor("Send Mail")) << Screen();
  Keys("Up Up Up Up Up Enter");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  Keys("Down Left Left Left F3");
  for (int i = 0; i < 50 && ReadAll(m_dir / "launched").find("tel:") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadAll(m_dir / "launched"),
            "browser\n1\nhttp://example.org/a%20b;%20rm%20-rf%20~\n"
            "xdg-open\n1\nmailto:-f%20me@x%20$(id)\n"
            "xdg-open\n1\ntel:2950\n");
  ASSERT_TRUE(WaitFor("F1 Menu")) << "the screen is back after each program\n" << Screen();

  // Delete the first record.
  Keys("4");
  Keys("3");
  ASSERT_TRUE(WaitFor("Are you sure to delete record no. 1 ?")) << Screen();
  Keys("y");
  for (int i = 0; i < 50 && Screen().find("Ada") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Screen().find("Ada"), std::string::npos) << Screen();

  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("F2");
  ExpectCleanExit();
  auto [dump, rc] = Shell(Quote(Binary()) + " dump " + Quote(file) + " 2>&1");
  EXPECT_EQ(rc, 0) << dump;
  EXPECT_EQ(dump,
            "Name\tCity\tAge\tBorn\tCrew\tWeb\n"
            "Bo\tLyon\t41.00\t1999-12-31\tFALSE\t-f me@x $(id)\n"
            "Cy\tOslo\t29.50\t1998-03-05\tTRUE\tcy@example.org\n");
}

// The line of the pane that holds text, from its first cell.
std::string LineWith(const std::string& screen, const std::string& text) {
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return line;
  return "";
}

// On a real pane: the current row reads as any other row, a cut cell ends in
// "…", and Tab passes the date and time pickers of the edit dialog without
// changing them.
TEST_F(EndToEnd, TheCurrentRowAndCutCellsReadTrueAndTabChangesNoDate) {
  const std::string file = Docs("Shelf.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT Price:NUMBER Published:DATE Alarm:TIME Note:TEXT");
  // Rows 1 and 2 hold the same texts.
  Quorva("add " + Quote(file) + " 'Piet Maa' 3 2024-08-01 07:30 first");
  Quorva("add " + Quote(file) + " 'Piet Maa' 3 2024-08-01 07:30 second");
  auto [before, rc] = Shell(Quote(Binary()) + " dump " + Quote(file));
  ASSERT_EQ(rc, 0) << before;
  Start();
  ASSERT_TRUE(WaitFor("Shelf.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  // Each row up to the Note column, whose texts differ.
  auto rowUpToNote = [&](const std::string& note) {
    std::string line = LineWith(Screen(), note);
    return line.substr(0, line.find(note));
  };
  for (int column = 0; column < 4; ++column) {
    if (column) Keys("Right");
    SCOPED_TRACE("column " + std::to_string(column) + " current");
    std::string current = rowUpToNote("first"), other = rowUpToNote("second");
    EXPECT_FALSE(current.empty()) << Screen();
    EXPECT_EQ(current, other) << Screen();
    EXPECT_NE(current.find("Piet M\u2026\u2502"), std::string::npos) << "cut, marked, separated\n" << Screen();
    EXPECT_NE(current.find("2024-0\u2026\u2502"), std::string::npos) << Screen();
  }

  // Modify record 1: Tab from Name to Note and back with Shift+Tab, then save.
  Keys("2");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  Keys("Tab Tab Tab Tab End");
  Type("!");
  Keys("BTab BTab BTab BTab End");
  Type("s");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Do you want to save changes?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("F1 Menu")) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("F2");
  ExpectCleanExit();
  auto [after, rc2] = Shell(Quote(Binary()) + " dump " + Quote(file));
  ASSERT_EQ(rc2, 0) << after;
  // Only the typed characters changed: the date and the time passed on the way are as they were.
  std::string want = before;
  want.replace(want.find("first"), 5, "first!");
  want.replace(want.find("Piet Maa"), 8, "Piet Maas");
  EXPECT_EQ(after, want);
}

// A form and the record editor narrowed to 20x8 mid-work and widened again
// show every text from its first letter.
TEST_F(EndToEnd, AFormAndTheEditorResizedMidWorkShowTheirTexts) {
  const std::string file = Docs("Books.pdb");
  Quorva("create " + Quote(file) + " Title:TEXT Author:TEXT");
  Quorva("add " + Quote(file) + " 'The Long Valley' 'Ana Torres'");
  Start();
  Shell(m_tmux + " resize-window -x 100 -y 30");
  ASSERT_TRUE(WaitFor("Books.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  auto resize = [&](int cols, int rows) {
    Shell(m_tmux + " resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  Keys("7");
  ASSERT_TRUE(WaitFor("Record 1 of 1")) << Screen();
  resize(20, 8);
  Keys("Down");
  resize(100, 30);
  ASSERT_TRUE(WaitFor("Record 1 of 1")) << Screen();
  EXPECT_NE(LineWith(Screen(), "Title").find("The Long Valley"), std::string::npos) << Screen();
  EXPECT_NE(LineWith(Screen(), "Author").find("Ana Torres"), std::string::npos) << Screen();
  Keys("2");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  resize(20, 8);
  Keys("Tab");
  resize(100, 30);
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  EXPECT_NE(LineWith(Screen(), "Title").find("The Long Valley"), std::string::npos) << Screen();
  EXPECT_NE(LineWith(Screen(), "Author").find("Ana Torres"), std::string::npos) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  resize(80, 24);  // the size the shell had
  Keys("F2");
  ExpectCleanExit();
}

// A click below the last row, as the terminal reports it (SGR mouse), leaves
// no record current: Enter and Delete Record find none.
TEST_F(EndToEnd, AClickBelowTheLastRowLeavesNoRecordCurrent) {
  const std::string file = Docs("Books.pdb");
  Quorva("create " + Quote(file) + " Title:TEXT Author:TEXT");
  for (const char* title : {"One", "Two", "Three", "Four"}) Quorva("add " + Quote(file) + " " + title + " Someone");
  Start();
  Shell(m_tmux + " resize-window -x 100 -y 30");
  ASSERT_TRUE(WaitFor("Books.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  // The rows are drawn at the window's new size before the clicks land.
  ASSERT_TRUE(WaitFor("Four")) << Screen();
  // Press and release of the left button at column x, row y (counted from 0).
  auto click = [&](int x, int y) {
    const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    Type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  };
  click(2, 4);  // the third record's title
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Column Name : Title")) << "the click reached the grid\n" << Screen();
  EXPECT_NE(Screen().find("Three"), std::string::npos) << Screen();
  Keys("Enter");
  Keys("Down");
  click(12, 20);  // below the last row
  Keys("Enter");
  Keys("3");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Screen().find("Column Name"), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("Are you sure"), std::string::npos) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Shell(m_tmux + " resize-window -x 80 -y 24");  // the size the shell had
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Keys("F2");
  ExpectCleanExit();
}

// Sorted, a record deleted and the delete undone: the file is byte for byte
// what it was.
TEST_F(EndToEnd, AnUndoneDeleteInASortedGridLeavesTheFileAsItWas) {
  const std::string file = Docs("Shelf.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT Price:NUMBER Read:TRUE/FALSE");
  Quorva("add " + Quote(file) + " Dune 9.5 1");
  Quorva("add " + Quote(file) + " Anathem 12 0");
  Quorva("add " + Quote(file) + " Solaris 7.25 1");
  auto [before, rc] = Shell(Quote(Binary()) + " dump " + Quote(file));
  ASSERT_EQ(rc, 0) << before;
  Shell("cp " + Quote(file) + " " + Quote(m_dir / "before.pdb"));
  Start();
  ASSERT_TRUE(WaitFor("Shelf.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  Keys("o");  // by Name: Anathem, Dune, Solaris
  ASSERT_TRUE(WaitFor("Name \u25B2")) << Screen();
  Keys("3");  // Dune, record 1, stays current in its new row
  ASSERT_TRUE(WaitFor("Are you sure to delete record no. 1 ?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("Back F2")) << Screen();
  for (int i = 0; i < 50 && Screen().find("Dune") != std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Screen().find("Dune"), std::string::npos) << Screen();
  Keys("u");
  ASSERT_TRUE(WaitFor("Dune")) << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Keys("F2");
  ExpectCleanExit();
  auto [after, rc2] = Shell(Quote(Binary()) + " dump " + Quote(file));
  EXPECT_EQ(rc2, 0) << after;
  EXPECT_EQ(after, before);
  EXPECT_EQ(Shell("cmp " + Quote(file) + " " + Quote(m_dir / "before.pdb")).second, 0) << "byte for byte";
}

TEST(EndToEndStart, RefusesWithoutATerminalAndOnBadOptions) {
  TempDir dir;
  struct {
    std::string args;
    std::string message;
  } cases[] = {
      {Quote(dir.path()) + " </dev/null", "terminal"},
      {"--frobnicate " + Quote(dir.path()), "quorva: unknown option '--frobnicate'\nTry 'quorva --help'.\n"},
      {"--dpi 0 " + Quote(dir.path()), "--dpi"},
      {"--dpi", "--dpi"},
      {Quote(dir.path() + "/missing"), "is not a folder"},
      {Quote(dir.path()) + " " + Quote(dir.path()), "one documents folder"},
  };
  for (const auto& c : cases) {
    auto [out, rc] = Shell("env XDG_CONFIG_HOME=" + Quote(dir / "config") + " XDG_STATE_HOME=" + Quote(dir / "state") +
                           " " + Quote(Binary()) + " " + c.args + " 2>&1 >/dev/null");
    EXPECT_EQ(rc, 1) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace

namespace {

// Scripts read --json with jq: each subcommand's output is valid JSON, and the
// values come back with their types.
TEST(EndToEndJson, JqReadsEveryJsonOutput) {
  if (Shell("command -v jq >/dev/null 2>&1").second != 0) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  const std::string q = "cd " + Quote(dir.path()) + " && XDG_STATE_HOME=" + Quote(dir / "state") + " " +
                        Quote(Binary()) + " ";
  ASSERT_EQ(Shell(q + "create Books.pdb Title:TEXT Price:NUMBER Read:TRUE/FALSE Bought:DATE").second, 0);
  ASSERT_EQ(Shell(q + "add Books.pdb 'Dune \"1\"' 9.5 TRUE 2007-03-15").second, 0);
  ASSERT_EQ(Shell(q + "add Books.pdb Emma 3 FALSE 1999-12-31").second, 0);
  const struct {
    std::string pipeline;
    std::string out;
  } cases[] = {
      {"dump --json Books.pdb | jq -r '[.Title, (.Price|type), .Read, .Bought] | @tsv'",
       "Dune \"1\"\tnumber\ttrue\t2007-03-15\nEmma\tnumber\tfalse\t1999-12-31\n"},
      {"dump --json Books.pdb | jq -s 'map(.Price) | add'", "12.5\n"},
      {"info --json Books.pdb | jq -r '.records, (.fields | map(.type) | join(\",\"))'",
       "2\nTEXT,DOUBLE,BOOLEAN,DATE\n"},
      {"stats --json Books.pdb Price | jq '.maximum, .average'", "9.5\n6.25\n"},
      {"list --json . | jq -r '.name + \" \" + .path'", "Books ./Books.pdb\n"},
      {"find --json Books.pdb emma | jq -c '[.record, .field, .value]'", "[2,\"Title\",\"Emma\"]\n"},
      {"export --format jsonl Books.pdb | jq -c 'select(.Read) | .Title'", "\"Dune \\\"1\\\"\"\n"},
  };
  for (const auto& c : cases) {
    auto [out, rc] = Shell(q + c.pipeline);
    EXPECT_EQ(rc, 0) << c.pipeline;
    EXPECT_EQ(out, c.out) << c.pipeline;
  }
}

}  // namespace

// Another program changes the database the browser has open: a save is
// refused with the reason, nothing of the other program's file is lost, and
// the browser shows the file as it now is. Meanwhile every reader sees it.
TEST_F(EndToEnd, TheBrowserNeverWritesOverAFileAnotherProgramChanged) {
  const std::string file = Docs("Crew.pdb");
  Quorva("create " + Quote(file) + " Name:TEXT");
  Quorva("add " + Quote(file) + " Ada");
  const std::string quorva = "env XDG_STATE_HOME=" + Quote(m_dir / "state") + " " + Quote(Binary());
  // table: the name the database has inside, which names its SQL table.
  auto Readers = [&](const std::string& name, const std::string& table) {
    for (const std::string& args : {"dump " + Quote(file), "list " + Quote(Docs()), "find " + Quote(Docs()) + " " + name,
                                    "sql " + Quote(Docs()) + " 'SELECT * FROM " + table + "'"}) {
      auto [out, rc] = Shell(quorva + " " + args + " 2>&1");
      EXPECT_EQ(rc, 0) << args << "\n" << out;
      EXPECT_NE(out.find(args.starts_with("list") ? "Crew" : name), std::string::npos) << args << "\n" << out;
    }
  };
  Start();
  ASSERT_TRUE(WaitFor("Crew.pdb")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Ada")) << Screen();
  Readers("Ada", "Crew");

  // A changed copy renamed over it, then Add: refused, and the new file shown.
  Shell("cp " + Quote(file) + " " + Quote(Docs("copy")) + " && " + quorva + " add " + Quote(Docs("copy")) +
        " Bo && mv " + Quote(Docs("copy")) + " " + Quote(file));
  Keys("1");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  Type("Cy");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Do you want to insert new record?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("The record could not be saved.")) << Screen();
  EXPECT_NE(Screen().find("another program"), std::string::npos) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  EXPECT_NE(Screen().find("Cy"), std::string::npos) << "the editor keeps what was typed\n" << Screen();
  Keys("F2");
  ASSERT_TRUE(WaitFor("Bo")) << Screen();
  auto [dump, rc] = Shell(quorva + " dump " + Quote(file));
  EXPECT_EQ(dump, "Name\nAda\nBo\n");

  // Another database copied over it in place, then Modify: refused.
  const std::string elsewhere = m_dir / "other.pdb";
  Quorva("create " + Quote(elsewhere) + " City:TEXT");
  Quorva("add " + Quote(elsewhere) + " Oslo");
  Shell("cp " + Quote(elsewhere) + " " + Quote(file));
  const std::string other = ReadAll(file);
  Keys("2");
  ASSERT_TRUE(WaitFor("Cancel F2")) << Screen();
  Type("x");
  Keys("F1");
  ASSERT_TRUE(WaitFor("Do you want to save changes?")) << Screen();
  Keys("y");
  ASSERT_TRUE(WaitFor("The record could not be saved.")) << Screen();
  Keys("Enter");
  Keys("F2");
  ASSERT_TRUE(WaitFor("Oslo")) << Screen();
  EXPECT_EQ(ReadAll(file), other);
  // Back on the list, the readers still see it.
  Keys("F2");
  ASSERT_TRUE(WaitFor("Profile Name")) << Screen();
  Readers("Oslo", "other");
  Keys("F2");
  ExpectCleanExit();
}
