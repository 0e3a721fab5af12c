// The device of the tests: a script of keys, clicks, resizes and steps in,
// the screen and every message box out.
//
// When the script runs dry while the framework waits for input, WaitEvent
// answers "no more input": every open modal loop ends (DoModal gives IDABORT,
// a message box IDABORT), RanDry() turns true and the OnDry callback runs, so
// a test that forgot a key fails instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/keys.h"
#include "platform/ui/screen_device.h"

namespace ui {

class HeadlessDevice : public ScreenDevice {
 public:
  explicit HeadlessDevice(int cols = 40, int rows = 16, int dpi = 96) : m_cols(cols), m_rows(rows), m_dpi(dpi) {}

  // A key press. The character follows the key: letters lower case (upper
  // with kModShift), digits, Space, Enter '\r', Back 8, Esc 27; none for others.
  HeadlessDevice& Key(UINT vk, unsigned modifiers = 0);
  HeadlessDevice& Keys(std::initializer_list<UINT> vks);
  // Types UTF-8 text, one key per character.
  HeadlessDevice& Type(const std::string& utf8);
  HeadlessDevice& Click(int x, int y);
  // The wheel over cell (x, y): notches > 0 turns it away from the user.
  HeadlessDevice& Wheel(int x, int y, int notches);
  HeadlessDevice& Resize(int cols, int rows);
  // Runs step when the script reaches it; the screen is then up to date.
  HeadlessDevice& Then(std::function<void()> step);
  // The next message box that opens is answered with IDOK, IDCANCEL, IDYES
  // or IDNO (by its keys); answers queue up in order. Boxes without a queued
  // answer take keys from the script.
  HeadlessDevice& Answer(int answer);

  const std::vector<MessageBoxInfo>& MessageBoxes() const { return m_boxes; }
  const Surface& Screen() const { return m_screen; }
  std::string Row(int y) const { return m_screen.RowText(y); }
  std::string Text() const { return m_screen.ToString(); }
  // The colours of the cell at (x, y) of the last presented screen.
  const Cell& CellAt(int x, int y) const { return m_screen.At(x, y); }
  bool RanDry() const { return m_ranDry; }
  void SetOnDry(std::function<void()> onDry) { m_onDry = std::move(onDry); }
  size_t Pending() const { return m_script.size(); }
  bool Busy() const { return m_busy; }
  int BusyCount() const { return m_busyTimes; }
  bool Suspended() const { return m_suspended; }

  int Columns() const override { return m_cols; }
  int Rows() const override { return m_rows; }
  void Present(const Surface& surface) override { m_screen = surface; }
  bool WaitEvent(InputEvent& event) override;
  void SetBusy(bool busy) override {
    m_busy = busy;
    if (busy) ++m_busyTimes;
  }
  void Suspend() override { m_suspended = true; }
  void Resume() override { m_suspended = false; }
  int Dpi() const override { return m_dpi; }
  void MessageBoxShown(const MessageBoxInfo& info) override;

 private:
  using Step = std::variant<InputEvent, std::function<void()>>;
  std::deque<Step> m_script;
  std::deque<int> m_answers;
  std::vector<MessageBoxInfo> m_boxes;
  Surface m_screen;
  std::function<void()> m_onDry;
  int m_cols;
  int m_rows;
  int m_dpi;
  bool m_ranDry = false;
  bool m_busy = false;
  int m_busyTimes = 0;
  bool m_suspended = false;
};

}  // namespace ui
