// browse_time FILE [KEY COUNT]: the record browser on FILE, headless at 80 x 24.
// Without KEY: prints the milliseconds from starting the browser to its first
// painted screen (the grid filled), and the process's peak memory in KB while
// the browser is open. With KEY (down, right, pagedown, end): presses it COUNT
// times after the first screen and prints the microseconds each press costs,
// its painting included. formdown and formright first press Change View (7),
// then Down or Right in the form; the Change View press is timed on its own.
// sorttext and sortnumber press Sort by Column (O) on the Title column, or on
// Price after a Right, and print the milliseconds the sort takes, painted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/quorva_app.h"
#include "browse/view_dlg.h"
#include "platform/core/device.h"
#include "platform/core/registry.h"
#include "platform/ui/desktop.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Gives the browser `count` presses of `vk`, then the soft key "Back";
// notes when the first screen is up and when the last press is painted.
class BenchDevice : public ui::ScreenDevice {
 public:
  // prelude: a key pressed first and timed on its own (0: none).
  BenchDevice(UINT vk, int count, UINT prelude) : m_vk(vk), m_count(count), m_prelude(prelude) {}
  int Columns() const override { return 80; }
  int Rows() const override { return 24; }
  void Present(const ui::Surface&) override {}
  bool WaitEvent(ui::InputEvent& event) override {
    Clock::time_point now = Clock::now();
    if (m_waits++ == 0) {
      firstScreen = now;
      peakKb = PeakKb();
    }
    if (m_prelude && m_waits == 2) viewChanged = now;
    lastScreen = now;
    if (m_prelude && m_waits == 1) {
      event = ui::InputEvent::Key(m_prelude, m_prelude == '7' ? U'7' : 0);
      return true;
    }
    event = ui::InputEvent::Key(m_sent < m_count ? m_vk : VK_F2);
    ++m_sent;
    return m_sent <= m_count + 1;
  }
  void SetBusy(bool) override {}
  void Suspend() override {}
  void Resume() override {}

  Clock::time_point firstScreen;
  Clock::time_point lastScreen;
  Clock::time_point viewChanged;  // form keys: the form is on screen
  long peakKb = 0;

 private:
  UINT m_vk;
  int m_count;
  UINT m_prelude;
  int m_waits = 0;
  int m_sent = 0;
};

UINT KeyOf(const char* name) {
  if (std::strcmp(name, "down") == 0) return VK_DOWN;
  if (std::strcmp(name, "right") == 0) return VK_RIGHT;
  if (std::strcmp(name, "pagedown") == 0) return VK_NEXT;
  if (std::strcmp(name, "end") == 0) return VK_END;
  if (std::strcmp(name, "formdown") == 0) return VK_DOWN;
  if (std::strcmp(name, "formright") == 0) return VK_RIGHT;
  if (std::strcmp(name, "sorttext") == 0 || std::strcmp(name, "sortnumber") == 0) return 'O';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UINT vk = argc == 4 ? KeyOf(argv[2]) : 0;
  int count = argc == 4 ? std::atoi(argv[3]) : 0;
  if ((argc != 2 && argc != 4) || (argc == 4 && (!vk || count < 1))) {
    std::fprintf(stderr, "usage: browse_time FILE [down|right|pagedown|end|formdown|formright|sorttext|sortnumber COUNT]\n");
    return 1;
  }
  std::filesystem::path file = std::filesystem::absolute(argv[1]);
  const char* state = std::getenv("XDG_STATE_HOME");
  platform::Device device(file.parent_path().string(), state ? state : "/tmp");
  platform::ScopedDevice deviceScope(device);
  platform::MemoryRegistry registry;  // the default preferences: the grid, 50-pixel columns
  platform::ScopedRegistry registryScope(registry);

  bool form = argc == 4 && std::strncmp(argv[2], "form", 4) == 0;
  bool sort = argc == 4 && std::strncmp(argv[2], "sort", 4) == 0;
  UINT prelude = form ? '7' : (argc == 4 && std::strcmp(argv[2], "sortnumber") == 0) ? VK_RIGHT : 0;
  BenchDevice screen(vk, count, prelude);
  ui::Desktop desktop(screen);
  CQuorvaApp app;
  app.m_strDatabasePath = CString::FromUtf8("\\My Documents\\" + file.filename().string());
  Clock::time_point start = Clock::now();
  CViewDlg browser;
  if (browser.DoModal() != IDOK) {
    std::fprintf(stderr, "browse_time: the browser did not run on %s\n", argv[1]);
    return 1;
  }
  if (argc == 2) {
    double ms = std::chrono::duration<double, std::milli>(screen.firstScreen - start).count();
    std::printf("%.1f ms to the first screen, peak %ld KB\n", ms, screen.peakKb);
  } else if (sort) {
    const auto from = prelude ? screen.viewChanged : screen.firstScreen;
    double ms = std::chrono::duration<double, std::milli>(screen.lastScreen - from).count() / count;
    std::printf("%.1f ms a sort\n", ms);
  } else if (form) {
    double change = std::chrono::duration<double, std::micro>(screen.viewChanged - screen.firstScreen).count();
    double us = std::chrono::duration<double, std::micro>(screen.lastScreen - screen.viewChanged).count() / count;
    std::printf("%.1f us a key, Change View %.1f us\n", us, change);
  } else {
    double us = std::chrono::duration<double, std::micro>(screen.lastScreen - screen.firstScreen).count() / count;
    std::printf("%.1f us a key\n", us);
  }
  return 0;
}
