// screens_time add|modify|delete FILE: the record browser on FILE, headless
// at 80 x 24, adds a record through the edit dialog, modifies record 32,000's
// first field, or deletes record 32,000, all by keys. Prints the milliseconds
// from the key that commits the change (Yes to the question) to the screen
// waiting for the next key: the write and the repaint after it. Then checks
// the file holds the change.
// screens_time find FILE TEXT: Find (8) of TEXT over all fields, timed from
// the Find dialog's OK to the next key wait; TEXT must first match in the
// last record, which the browser then shows as current.
// screens_time filter FILE TEXT: Filter (L) on TEXT over all fields, timed
// from the dialog's OK to the next key wait (the filtered grid painted);
// prints how many records it shows.
// screens_time counts FILE [COLUMN]: Count Values (K) on column COLUMN
// (default 0), timed from the key to the list painted; prints its lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/quorva_app.h"
#include "browse/view_dlg.h"
#include "platform/core/device.h"
#include "platform/core/registry.h"
#include "platform/ui/desktop.h"
#include "platform/ui/listctrl.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the keys, notes when the committing key is handed out and when the
// screen next waits, and whether the busy mark was on in between.
class ScriptDevice : public ui::ScreenDevice {
 public:
  ScriptDevice(std::vector<ui::InputEvent> keys, size_t commit) : m_keys(std::move(keys)), m_commit(commit) {}
  int Columns() const override { return 80; }
  int Rows() const override { return 24; }
  void Present(const ui::Surface&) override {}
  bool WaitEvent(ui::InputEvent& event) override {
    if (m_next == m_commit + 1) committed = Clock::now();
    if (m_next >= m_keys.size()) return false;
    if (m_next == m_commit) sent = Clock::now();
    if (m_next + 1 == m_keys.size() && beforeLastKey) beforeLastKey();
    if (beforeKey) beforeKey(m_next);
    event = m_keys[m_next++];
    return true;
  }
  void SetBusy(bool on) override {
    if (on && m_next == m_commit + 1) busyShown = true;
  }
  void Suspend() override {}
  void Resume() override {}

  Clock::time_point sent;
  Clock::time_point committed;
  std::function<void()> beforeLastKey;
  std::function<void(size_t)> beforeKey;  // with the index of the key about to be handed out
  bool busyShown = false;

 private:
  std::vector<ui::InputEvent> m_keys;
  size_t m_commit;
  size_t m_next = 0;
};

void AddText(std::vector<ui::InputEvent>& keys, const char* text) {
  for (const char* c = text; *c; ++c) {
    const UINT vk = (*c >= 'a' && *c <= 'z') ? static_cast<UINT>(*c - 32) : static_cast<UINT>(*c);
    keys.push_back(ui::InputEvent::Key(vk, static_cast<char32_t>(*c)));
  }
}

// Record 32,000 made current through Record Number (5).
void GoTo32000(std::vector<ui::InputEvent>& keys) {
  AddText(keys, "5");
  AddText(keys, "32000");
  keys.push_back(ui::InputEvent::Key(VK_F1));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (!((argc == 3 && (mode == "add" || mode == "modify" || mode == "delete")) ||
        (argc == 4 && (mode == "find" || mode == "filter")) || ((argc == 3 || argc == 4) && mode == "counts"))) {
    std::fprintf(stderr, "usage: screens_time add|modify|delete FILE | find|filter FILE TEXT | counts FILE [COLUMN]\n");
    return 1;
  }
  std::filesystem::path file = std::filesystem::absolute(argv[2]);
  const char* state = std::getenv("XDG_STATE_HOME");
  platform::Device device(file.parent_path().string(), state ? state : "/tmp");
  platform::ScopedDevice deviceScope(device);
  platform::MemoryRegistry registry;  // the default preferences
  platform::ScopedRegistry registryScope(registry);
  const CString path = CString::FromUtf8("\\My Documents\\" + file.filename().string());

  int before = 0;
  {
    CPDBDatabase db;
    if (!db.OpenDatabase(path, CFile::modeRead) || !db.HasSchema()) {
      std::fprintf(stderr, "screens_time: cannot open %s\n", argv[2]);
      return 1;
    }
    before = db.GetRecordCount();
  }
  const bool looks = mode == "find" || mode == "filter" || mode == "counts";
  if (mode != "add" && !looks && before < 32000) {
    std::fprintf(stderr, "screens_time: %s has fewer than 32,000 records\n", argv[2]);
    return 1;
  }

  std::vector<ui::InputEvent> keys;
  if (mode == "add") {
    AddText(keys, "1");
    AddText(keys, "Dune");
    keys.push_back(ui::InputEvent::Key(VK_F1));
  } else if (mode == "modify") {
    GoTo32000(keys);
    AddText(keys, "2");
    keys.push_back(ui::InputEvent::Key(VK_END));
    AddText(keys, " again");
    keys.push_back(ui::InputEvent::Key(VK_F1));
  } else if (mode == "delete") {
    GoTo32000(keys);
    AddText(keys, "3");
  } else if (mode == "counts") {
    for (int c = argc == 4 ? std::atoi(argv[3]) : 0; c > 0; --c) keys.push_back(ui::InputEvent::Key(VK_RIGHT));
  } else {
    AddText(keys, mode == "find" ? "8" : "l");
    AddText(keys, argv[3]);
  }
  const size_t commit = keys.size();
  if (mode == "find" || mode == "filter") {
    keys.push_back(ui::InputEvent::Key(VK_F1));  // OK: the search runs, the filter is set
  } else if (mode == "counts") {
    AddText(keys, "k");
    keys.push_back(ui::InputEvent::Key(VK_ESCAPE));  // back to the grid
  } else {
    AddText(keys, "y");
  }
  keys.push_back(ui::InputEvent::Key(VK_F2));  // "Back" ends the browser

  ScriptDevice screen(std::move(keys), commit);
  int found = -1;
  int shown = -1;
  int lines = 0;
  {
    // The program holds its open database until it ends.
    ui::Desktop desktop(screen);
    CQuorvaApp app;
    app.m_strDatabasePath = path;
    CViewDlg browser;
    screen.beforeLastKey = [&] {
      int field = 0;
      found = browser.GetCurrentPosition(field);
      shown = browser.m_grid.GetItemCount();
    };
    if (mode == "counts") {
      // The list's lines, read while it is up (the key after the timed one).
      screen.beforeKey = [&](size_t next) {
        if (next != commit + 1) return;
        if (CListCtrl* list = dynamic_cast<CListCtrl*>(CWnd::GetFocus())) lines = list->GetItemCount();
      };
    }
    if (browser.DoModal() != IDOK) {
      std::fprintf(stderr, "screens_time: the browser on %s did not end as the keys expected\n", argv[2]);
      return 1;
    }
  }

  CPDBDatabase db;
  if (!db.OpenDatabase(path, CFile::modeRead)) {
    std::fprintf(stderr, "screens_time: cannot open %s afterwards\n", argv[2]);
    return 1;
  }
  const int after = db.GetRecordCount();
  bool done = false;
  if (mode == "add") {
    done = after == before + 1 && db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(after - 1)), 0, FieldText::kFull) == u"Dune";
  } else if (mode == "modify") {
    const CString title = db.GetFieldText(db.GetRecordOffset(31999), 0, FieldText::kFull);
    done = after == before && title.GetLength() > 6 && title.Right(6) == u" again";
  } else if (mode == "delete") {
    done = after == before - 1;
  } else if (mode == "find") {
    done = found == before - 1;
  } else if (mode == "filter") {
    done = after == before && shown >= 0 && shown <= before;
  } else {
    done = after == before && lines > 0 && shown == before;
  }
  if (!done) {
    std::fprintf(stderr, "screens_time: the %s did not reach %s (%d records before, %d after, record %d current)\n",
                 mode.c_str(), argv[2], before, after, found + 1);
    return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(screen.committed - screen.sent).count();
  if (mode == "filter") std::printf("%d of %d shown, ", shown, before);
  if (mode == "counts") std::printf("%d values, ", lines);
  std::printf("%.1f ms%s\n", ms, screen.busyShown ? ", busy mark shown" : "");
  return 0;
}
