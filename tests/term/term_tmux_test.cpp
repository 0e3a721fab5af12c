// The terminal device on a real terminal: term_echo runs in a tmux pane, keys
// go in with send-keys and the screen comes back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

std::string Sh(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    m_tmux = "tmux";
  }
  void TearDown() override {
    if (m_tmux != "tmux" && !m_tmux.empty()) Sh(m_tmux + " kill-server 2>/dev/null");
  }

  // Starts term_echo in an 80x24 pane; what the shell sees after it ends
  // (its exit status, the terminal modes) lands in the scratch folder.
  void Start(const std::string& env, const std::string& args = "") {
    // A server of our own each time: a killed one may still hold its socket for a moment.
    static int s_count = 0;
    if (m_tmux != "tmux") Sh(m_tmux + " kill-server 2>/dev/null");
    m_tmux = "tmux -S " + Quote(m_dir / ("tmux-" + std::to_string(++s_count))) + " -f /dev/null";
    std::string script = "trap true INT; env -u NO_COLOR -u COLORTERM " + env + " " + TERM_ECHO + " " +
                         Quote(m_dir / "pid") + " " + args + "; echo rc=$? > " + Quote(m_dir / "rc") + "; stty -a > " +
                         Quote(m_dir / "stty") + "; sleep 60";
    Sh(m_tmux + " new-session -d -x 80 -y 24 " + Quote("sh -c " + Quote(script)));
    ASSERT_TRUE(WaitFor("ready")) << Screen();
  }
  std::string Screen(bool escapes = false) { return Sh(m_tmux + " capture-pane -p" + (escapes ? " -e" : "")); }
  void Keys(const std::string& keys) { Sh(m_tmux + " send-keys " + keys); }
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitForGone(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The exit status of term_echo, once it has ended.
  std::string WaitForExit() {
    for (int i = 0; i < 100; ++i) {
      std::string rc = ReadAll(m_dir / "rc");
      if (!rc.empty() && !ReadAll(m_dir / "stty").empty()) return rc;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  pid_t Pid() { return static_cast<pid_t>(std::stoi(ReadAll(m_dir / "pid"))); }

  TempDir m_dir;
  std::string m_tmux;
};

TEST_F(TmuxTest, KeysBecomePhoneKeys) {
  Start("TERM=xterm-256color");
  EXPECT_NE(Screen().find("ready 80x24 mode=3"), std::string::npos) << Screen();
  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {
      {"F1", "key vk=112 ch=0 mod=0"},   {"F2", "key vk=113 ch=0 mod=0"},    {"F3", "key vk=114 ch=0 mod=0"},
      {"M-1", "key vk=112 ch=0 mod=0"},  {"M-3", "key vk=114 ch=0 mod=0"},   {"Escape", "key vk=27 ch=27 mod=0"},
      {"BSpace", "key vk=8 ch=8 mod=0"}, {"Enter", "key vk=13 ch=13 mod=0"}, {"BTab", "key vk=9 ch=9 mod=1"},
      {"Up", "key vk=38 ch=0 mod=0"},    {"w", "key vk=87 ch=119 mod=0"},    {"W", "key vk=87 ch=87 mod=0"},
      {"5", "key vk=53 ch=53 mod=0"},
      // tmux sends "\e[1~" and "\e[4~", which the xterm description does not know.
      {"Home", "key vk=36 ch=0 mod=0"},  {"End", "key vk=35 ch=0 mod=0"},    {"DC", "key vk=46 ch=0 mod=0"},
      {"PPage", "key vk=33 ch=0 mod=0"},
  };
  for (const Step& s : steps) {
    Keys("c");
    ASSERT_TRUE(WaitForGone("key vk=")) << Screen();
    Keys(s.keys);
    // An Esc and a key sent together are Alt with that key: the Esc must stand alone first.
    if (std::string(s.keys) == "Escape") std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Keys("x");  // 'x' marks the end of this step's output
    ASSERT_TRUE(WaitFor("key vk=88 ch=120 mod=0")) << s.keys << "\n" << Screen();
    EXPECT_NE(Screen().find(std::string(s.shown) + "\nkey vk=88 ch=120 mod=0\n"), std::string::npos) << s.keys << "\n"
                                                                                                     << Screen();
  }
  Keys("C-l");  // redraws, and types nothing
  Keys("z");
  ASSERT_TRUE(WaitFor("key vk=90 ch=122 mod=0"));
  EXPECT_NE(Screen().find("key vk=88 ch=120 mod=0\nkey vk=90 ch=122 mod=0\n"), std::string::npos) << Screen();
}

TEST_F(TmuxTest, ResizeReachesTheProgram) {
  Start("TERM=xterm-256color");
  Sh(m_tmux + " resize-window -x 60 -y 20");
  EXPECT_TRUE(WaitFor("resize 60x20")) << Screen();
  EXPECT_TRUE(WaitFor("ready 60x20")) << Screen();
}

TEST_F(TmuxTest, ColoursWideCharactersAndNoColor) {
  Start("TERM=xterm-256color");
  std::string screen = Screen(true);
  EXPECT_NE(screen.find("48;5;189"), std::string::npos) << screen;  // RGB(206, 207, 255)
  EXPECT_NE(screen.find("48;5;18"), std::string::npos) << screen;   // the selection's dark blue
  EXPECT_NE(Screen().find("wide:\u4e2d|"), std::string::npos) << Screen();
  Keys("q");
  ASSERT_EQ(WaitForExit(), "rc=0\n");

  Start("TERM=xterm-256color NO_COLOR=1");
  screen = Screen(true);
  EXPECT_NE(Screen().find("mode=0"), std::string::npos) << Screen();
  EXPECT_EQ(screen.find("48;5;"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\033[7mselected"), std::string::npos) << screen;
}

TEST_F(TmuxTest, TerminalIsRestoredOnExitAndOnSignals) {
  struct Case {
    const char* what;
    int signal;  // 0: quit with 'q'; SIGINT: Ctrl-C
    const char* rc;
  } cases[] = {
      {"q", 0, "rc=0\n"},
      {"Ctrl-C", SIGINT, "rc=130\n"},
      {"SIGTERM", SIGTERM, "rc=143\n"},
      {"SIGSEGV", SIGSEGV, "rc=139\n"},
  };
  for (const Case& c : cases) {
    std::remove((m_dir / "rc").c_str());
    std::remove((m_dir / "stty").c_str());
    Start("TERM=xterm-256color");
    if (c.signal == 0) {
      Keys("q");
    } else if (c.signal == SIGINT) {
      Keys("C-c");
    } else {
      kill(Pid(), c.signal);
    }
    EXPECT_EQ(WaitForExit(), c.rc) << c.what;
    std::string stty = ReadAll(m_dir / "stty");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << c.what << "\n" << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << c.what << "\n" << stty;
    EXPECT_EQ(Screen().find("ready"), std::string::npos) << c.what << ": the program's screen was left\n" << Screen();
  }
}

}  // namespace
