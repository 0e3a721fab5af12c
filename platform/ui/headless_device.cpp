/*
 * Plays a queue of scripted input to the framework and records what comes back. The script methods
 * append steps and return the device for chaining, and WaitEvent takes steps from the front,
 * running callbacks on the way until it reaches an event. Queued answers wait apart from the
 * script until a message box opens and turns one into a key press.
 */
#include "platform/ui/headless_device.h"

#include "platform/core/cstring.h"
#include "platform/ui/dc.h"
#include "platform/ui/messages.h"

namespace ui {

static char32_t CharOfKey(UINT vk, unsigned modifiers) {
  // Key codes of letters equal their upper-case characters, so without Shift 'D' is moved to 'd'.
  if (vk >= 'A' && vk <= 'Z') return (modifiers & kModShift) ? vk : vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9') return vk;
  switch (vk) {
    case VK_SPACE: return U' ';
    case VK_RETURN: return U'\r';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_TAB: return U'\t';
    default: return 0;
  }
}

HeadlessDevice& HeadlessDevice::Key(UINT vk, unsigned modifiers) {
  m_script.push_back(InputEvent::Key(vk, CharOfKey(vk, modifiers), modifiers));
  return *this;
}

HeadlessDevice& HeadlessDevice::Keys(std::initializer_list<UINT> vks) {
  for (UINT vk : vks) Key(vk);
  return *this;
}

HeadlessDevice& HeadlessDevice::Type(const std::string& utf8) {
  for (char32_t c : CodePoints(CString::FromUtf8(utf8))) {
    unsigned mods = (c >= U'A' && c <= U'Z') ? static_cast<unsigned>(kModShift) : 0u;
    m_script.push_back(InputEvent::Key(VirtualKeyForChar(c), c, mods));
  }
  return *this;
}

HeadlessDevice& HeadlessDevice::Click(int x, int y) {
  m_script.push_back(InputEvent::Click(x, y));
  return *this;
}

HeadlessDevice& HeadlessDevice::Wheel(int x, int y, int notches) {
  m_script.push_back(InputEvent::Wheel(x, y, notches));
  return *this;
}

HeadlessDevice& HeadlessDevice::Resize(int cols, int rows) {
  m_script.push_back(InputEvent::Resize(cols, rows));
  return *this;
}

HeadlessDevice& HeadlessDevice::Then(std::function<void()> step) {
  m_script.push_back(std::move(step));
  return *this;
}

HeadlessDevice& HeadlessDevice::Answer(int answer) {
  m_answers.push_back(answer);
  return *this;
}

bool HeadlessDevice::WaitEvent(InputEvent& event) {
  while (!m_script.empty()) {
    // The step leaves the queue before it runs, so a callback may add steps or wait for input
    // itself without being run twice.
    Step step = std::move(m_script.front());
    m_script.pop_front();
    if (auto* fn = std::get_if<std::function<void()>>(&step)) {
      (*fn)();
      continue;
    }
    event = std::get<InputEvent>(step);
    // The size changes only when the event is handed out, so earlier steps still see the old one.
    if (event.type == InputEvent::Type::Resize) m_cols = event.cols, m_rows = event.rows;
    return true;
  }
  m_ranDry = true;
  if (m_onDry) m_onDry();
  return false;
}

void HeadlessDevice::MessageBoxShown(const MessageBoxInfo& info) {
  m_boxes.push_back(info);
  if (m_answers.empty()) return;
  int answer = m_answers.front();
  m_answers.pop_front();
  UINT vk = answer == IDYES ? 'Y' : answer == IDNO ? 'N' : answer == IDCANCEL ? VK_F2 : VK_F1;
  // Put at the front, the key reaches the box before the keys already scripted for what follows
  // it.
  m_script.push_front(InputEvent::Key(vk, CharOfKey(vk, 0)));
}

}  // namespace ui
