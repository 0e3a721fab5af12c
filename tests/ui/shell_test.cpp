/*
 * Checks which programs shell-open and call requests lead to, and which requests lead to none. The
 * fixture's launcher records each run as a program with one operand, and the tests compare that
 * list with the one they expect. Its onRun hook checks during a run that the screen is suspended;
 * the tests check afterwards that it is back.
 */
#include "platform/ui/shell.h"

#include "support/scoped_env.h"
#include "support/test_launcher.h"
#include "ui_fixture.h"

namespace {

class ShellTest : public UiTest {
 protected:
  ShellTest() {
    // Every program runs with the screen handed back to the terminal.
    launcher.onRun = [this] { EXPECT_TRUE(dev.Suspended()); };
  }
  static BOOL Open(const char16_t* file, const char16_t* parameters) {
    SHELLEXECUTEINFO info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = 11;
    return ShellExecuteEx(&info);
  }
  RecordingLauncher launcher;
};

TEST_F(ShellTest, EachRequestStartsOneProgramWithOneOperand) {
  ScopedEnv browser("BROWSER", nullptr);
  EXPECT_TRUE(Open(u"iexplore.exe", u"$(rm -rf /)\n"));
  EXPECT_TRUE(Open(u"mailto:-f me@x", nullptr));
  EXPECT_EQ(tapiRequestMakeCall(u"0301234", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(launcher.runs, (std::vector<platform::LaunchTarget>{{"xdg-open", "http://$(rm%20-rf%20/)"},
                                                                {"xdg-open", "mailto:-f%20me@x"},
                                                                {"xdg-open", "tel:0301234"}}));
  EXPECT_FALSE(dev.Suspended());
}

TEST_F(ShellTest, RefusedRequestsStartNothingAndFailuresAreReported) {
  EXPECT_FALSE(Open(u"iexplore.exe", u"file:///etc/passwd"));
  EXPECT_FALSE(Open(u"iexplore.exe", u"-remote"));
  EXPECT_FALSE(Open(u"iexplore.exe", nullptr));
  EXPECT_FALSE(Open(u"/bin/sh", u"-c reboot"));
  EXPECT_FALSE(Open(u"mailto:a@b", u"extra"));
  EXPECT_TRUE(launcher.runs.empty());

  launcher.succeed = false;  // the program cannot start, or fails
  EXPECT_FALSE(Open(u"iexplore.exe", u"example.com"));
  // A call request reports success as 0, the reverse of Open's BOOL.
  EXPECT_NE(tapiRequestMakeCall(u"1", nullptr, nullptr, nullptr), 0);
  // Failed runs are recorded too, while the refused requests above never reached the launcher.
  EXPECT_EQ(launcher.runs.size(), 2u);
  EXPECT_FALSE(dev.Suspended());
}

}  // namespace
