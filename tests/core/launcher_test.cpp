/*
 * Checks how text from a field becomes a program name and a single operand, and how that program
 * is then started. The rule tests compare targets without starting anything. The launcher tests
 * run a probe that writes its arguments and open descriptors to a file, which the fixture reads
 * back; a missing report means that the probe never ran.
 */
#include "platform/core/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_device.h"

namespace {

TEST(LaunchRules, HostileFieldTextsGiveOneSafeOperandOrNothing) {
  // WebTarget takes its program from this variable; unset, it gives the xdg-open expected below.
  ScopedEnv browser("BROWSER", nullptr);
  struct {
    const char16_t* text;
    const char* operand;  // nullptr: refused
  } web[] = {
      {u"example.com", "http://example.com"},
      {u"  https://Example.com/a b\r\n", "https://Example.com/a%20b"},
      {u"HTTP://x.org", "http://x.org"},
      {u"ftp://files.example.com/a", "ftp://files.example.com/a"},
      {u"localhost:8080/x", "http://localhost:8080/x"},
      {u"caf\u00E9.fr", "http://caf%C3%A9.fr"},
      {u"; rm -rf ~", "http://;%20rm%20-rf%20~"},
      {u"$(reboot)`id`", "http://$(reboot)`id`"},
      {u"a\nb\tc\x1b[2J", "http://a%0Ab%09c%1B[2J"},
      {u"-o/tmp/x", nullptr},
      {u" --new-window=evil", nullptr},
      {u"file:///etc/passwd", nullptr},
      {u"FILE:/etc/passwd", nullptr},
      {u"javascript:alert(1)", nullptr},
      {u"\x01JavaScript:alert(1)", nullptr},
      {u"mailto:a@b.c", nullptr},
      {u"", nullptr},
      {u" \r\n ", nullptr},
  };
  for (const auto& c : web) {
    std::optional<platform::LaunchTarget> t = platform::WebTarget(c.text);
    if (!c.operand) {
      EXPECT_FALSE(t) << CString(c.text) << " -> " << (t ? t->operand : "");
      continue;
    }
    ASSERT_TRUE(t) << CString(c.text);
    // The parentheses keep the commas of the braced value from splitting the macro's arguments.
    EXPECT_EQ(*t, (platform::LaunchTarget{"xdg-open", c.operand}));
    EXPECT_TRUE(platform::IsSafeOperand(t->operand)) << t->operand;
  }

  // These calls return a target even for empty text. The fixed prefix keeps "-x y" from starting
  // with a dash, and the line break before "Bcc:" becomes %0D%0A, so it stays inside the one
  // operand.
  struct {
    platform::LaunchTarget got, want;
  } others[] = {
      {platform::MailTarget(u"a@b.c"), {"xdg-open", "mailto:a@b.c"}},
      {platform::MailTarget(u""), {"xdg-open", "mailto:"}},
      {platform::MailTarget(u"-x y"), {"xdg-open", "mailto:-x%20y"}},
      {platform::MailTarget(u"a@b\r\nBcc: c@d"), {"xdg-open", "mailto:a@b%0D%0ABcc:%20c@d"}},
      {platform::CallTarget(u"0301234567"), {"xdg-open", "tel:0301234567"}},
      {platform::CallTarget(u""), {"xdg-open", "tel:"}},
  };
  for (const auto& c : others) {
    EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(platform::IsSafeOperand(c.got.operand));
  }
}

TEST(LaunchRules, BrowserIsOneProgramNameOrXdgOpen) {
  // A bare name or a full path is taken. A value with arguments, a colon-separated list, a leading
  // dash or a semicolon falls back as a whole; no part of it is used.
  struct {
    const char* value;
    const char* program;
  } cases[] = {
      {nullptr, "xdg-open"},        {"lynx", "lynx"},         {"/usr/bin/w3m", "/usr/bin/w3m"},
      {"firefox %s", "xdg-open"},   {"lynx:w3m", "xdg-open"}, {"-evil", "xdg-open"},
      {"sh -c 'rm x'", "xdg-open"}, {"", "xdg-open"},         {"a;b", "xdg-open"},
  };
  for (const auto& c : cases) {
    ScopedEnv browser("BROWSER", c.value);
    EXPECT_EQ(platform::WebBrowserProgram(), c.program) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(platform::WebTarget(u"x.org")->program, c.program);
  }
}

class SpawnLauncherTest : public ::testing::Test {
 protected:
  // The probe's report of its last run; "" when it did not run.
  std::string Report() {
    // If the file is missing, the stream has nothing to copy and the text stays empty.
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Members are built in this order and need it: the report path uses the folder, and the variable
  // that the probe inherits uses the path.
  TempDir dir;
  std::string out = dir / "probe.txt";
  ScopedEnv env{"LAUNCH_PROBE_OUT", out.c_str()};
  platform::SpawnLauncher launcher;
};

TEST_F(SpawnLauncherTest, OneOperandReachesTheProgramAndNoDatabaseDescriptor) {
  TestDevice device;
  const std::string db = device.Documents("held.pdb");
  { std::ofstream(db) << "x"; }
  CFile held;
  ASSERT_TRUE(held.Open(CString::FromUtf8(db), CFile::modeReadWrite));
  // Even a descriptor someone left inheritable does not reach the program.
  const int leaked = ::open(db.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);

  const std::string hostile = "$(touch${IFS}x);`id`|&>y'\"*";
  // True needs an exit status of 0, so the report is complete when it is read.
  ASSERT_TRUE(launcher.Run(LAUNCH_PROBE_PATH, hostile)) << Report();
  const std::string report = Report();
  // "argc 2" is the program name plus one argument; a shell in between would have expanded or
  // split the text.
  EXPECT_NE(report.find("argc 2\narg " + hostile + "\n"), std::string::npos) << report;
  // Both descriptors opened above point to this path, so one search covers them.
  EXPECT_EQ(report.find(db), std::string::npos) << report;
  // Only standard input, output and error, and the probe's own report and listing.
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("fd ", 0) != 0) continue;
    // The standard three may point anywhere, since they can come from the test run itself. Others
    // must be the report or the probe's own /proc listing.
    const bool standard = line.rfind("fd 0 ", 0) == 0 || line.rfind("fd 1 ", 0) == 0 || line.rfind("fd 2 ", 0) == 0;
    const bool own = line.find(" /proc/") != std::string::npos || line.find(out) != std::string::npos;
    EXPECT_TRUE(standard || own) << line;
  }
  ::close(leaked);
}

TEST_F(SpawnLauncherTest, RefusalsAndFailuresAnswerFalse) {
  {
    ScopedEnv status("LAUNCH_PROBE_STATUS", "3");
    EXPECT_FALSE(launcher.Run(LAUNCH_PROBE_PATH, "x"));
    EXPECT_NE(Report().find("arg x"), std::string::npos);  // it ran, and failed
  }
  // The first run left a report. It must go, or the last check couldn't tell whether a refused
  // request started the probe.
  std::remove(out.c_str());
  EXPECT_FALSE(launcher.Run("quorva-no-such-program", "x"));
  for (const char* operand : {"-x", "--help", "", "a b", "a\nb"}) {
    EXPECT_FALSE(launcher.Run(LAUNCH_PROBE_PATH, operand)) << operand;
  }
  // A program name with an argument in it is refused, not split.
  EXPECT_FALSE(launcher.Run("sh -c", "x"));
  EXPECT_EQ(Report(), "") << "a refused request started the program";
}

TEST(Launcher, AUseWithoutAnInstalledLauncherStopsLoudly) {
  // The stop comes from the missing launcher, before "true" could be started.
  EXPECT_DEATH(platform::Launcher::Current().Run("true", "x"), "no launcher is installed");
}

}  // namespace
