#include "platform/term/terminal_device.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

#include "platform/ui/keys.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace term {
namespace {

// What a signal handler needs to give the terminal back, prepared while it is
// safe to allocate: only write() and tcsetattr() run in the handler.
char g_reset[512];
size_t g_resetLength = 0;
struct termios g_savedTermios;
std::atomic<bool> g_active{false};

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void RestoreAndReraise(int sig) {
  if (g_active.load()) {
    ssize_t ignored = ::write(STDOUT_FILENO, g_reset, g_resetLength);
    (void)ignored;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  }
  // SA_RESETHAND put the default action back, and SA_NODEFER lets it act now.
  ::raise(sig);
}

void AppendCap(const char* name) {
  char* cap = tigetstr(name);
  if (!cap || cap == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(cap);
  if (g_resetLength + n >= sizeof g_reset) return;
  std::memcpy(g_reset + g_resetLength, cap, n);
  g_resetLength += n;
}

void PrepareReset(bool mouse) {
  g_resetLength = 0;
  if (mouse) {
    static const char kMouseOff[] = "\033[?1000l\033[?1002l\033[?1006l";
    std::memcpy(g_reset, kMouseOff, sizeof kMouseOff - 1);
    g_resetLength = sizeof kMouseOff - 1;
  }
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCap(cap);
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = RestoreAndReraise;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &sa, &g_previous[i]);
}

void RestoreSignalHandlers() {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
}

// For an exit() from anywhere while the screen is ours.
void EndAtExit() {
  if (g_active.exchange(false)) endwin();
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// The terminal description that takes 24-bit colour, for a terminal that
// claims it through $COLORTERM: "xterm-256color" -> "xterm-direct".
std::string DirectVariant(const char* termName) {
  if (!termName || !*termName || std::strstr(termName, "direct")) return {};
  std::string name = termName;
  return name.substr(0, name.find('-')) + "-direct";
}

bool HasDirectColor() { return tigetflag(const_cast<char*>("RGB")) > 0 || COLORS >= (1 << 24); }

std::optional<TermKey> KnownKey(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(12))
    return static_cast<TermKey>(static_cast<int>(TermKey::kF1) + code - KEY_F(1));
  switch (code) {
    case KEY_UP: return TermKey::kUp;
    case KEY_DOWN: return TermKey::kDown;
    case KEY_LEFT: return TermKey::kLeft;
    case KEY_RIGHT: return TermKey::kRight;
    case KEY_SR: return TermKey::kShiftUp;
    case KEY_SF: return TermKey::kShiftDown;
    case KEY_SLEFT: return TermKey::kShiftLeft;
    case KEY_SRIGHT: return TermKey::kShiftRight;
    case KEY_HOME: return TermKey::kHome;
    case KEY_END: return TermKey::kEnd;
    case KEY_PPAGE: return TermKey::kPageUp;
    case KEY_NPAGE: return TermKey::kPageDown;
    case KEY_IC: return TermKey::kInsert;
    case KEY_DC: return TermKey::kDelete;
    case KEY_BACKSPACE: return TermKey::kBackspace;
    case KEY_ENTER: return TermKey::kEnter;
    case KEY_BTAB: return TermKey::kBackTab;
    default: return std::nullopt;
  }
}

std::optional<TermInput> KeyFromCurses(int code) {
  if (std::optional<TermKey> key = KnownKey(code)) return TermInput::Key(*key);
  // Keys with modifiers have codes of their own, known by capability name.
  const char* name = keyname(code);
  return name ? KeyFromCapabilityName(name) : std::nullopt;
}

SCREEN* AsScreen(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::Open(const TerminalOptions& options, std::string* error) {
  if (g_active.load()) {
    *error = "the terminal is already in use";
    return nullptr;
  }
  std::unique_ptr<TerminalDevice> device(new TerminalDevice(options));
  if (!device->Start(error)) return nullptr;
  return device;
}

bool TerminalDevice::Start(std::string* error) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  // Only the character type: numbers keep the C locale's decimal point.
  std::setlocale(LC_CTYPE, "");
  if (!IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  ::tcgetattr(STDIN_FILENO, &g_savedTermios);

  const char* termName = std::getenv("TERM");
  SCREEN* screen = nullptr;
  std::string direct = DirectVariant(termName);
  if (ColorTermWantsTrueColor(std::getenv("COLORTERM")) && !direct.empty()) {
    screen = newterm(direct.c_str(), stdout, stdin);
    if (screen && !(has_colors() && HasDirectColor())) {
      endwin();
      delscreen(screen);
      screen = nullptr;
    }
  }
  if (!screen) screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    *error = std::string("unknown terminal type \"") + (termName ? termName : "") + "\"";
    return false;
  }
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a screen.
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    *error = std::string("the terminal \"") + (termName ? termName : "") + "\" cannot place the cursor";
    return false;
  }
  m_screen = screen;
  g_active = true;
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(EndAtExit) == 0;

  set_escdelay(kAltWindowMs);
  cbreak();  // Ctrl-C still interrupts, and the handler below restores the terminal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  curs_set(0);

  TerminalTraits traits;
  traits.noColor = std::getenv("NO_COLOR");
  traits.hasColors = has_colors();
  traits.colors = tigetnum(const_cast<char*>("colors"));  // COLORS is only set by start_color
  traits.rgb = HasDirectColor();
  m_colorMode = ChooseColorMode(traits);
  if (m_colorMode != ColorMode::kMonochrome) {
    start_color();
    // start_color sets COLORS and COLOR_PAIRS; decide again with the real figures.
    traits.colors = COLORS;
    m_colorMode = ChooseColorMode(traits);
  }
  if (m_options.mouse) {
    mousemask(BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);  // report the press at once; no click detection delay
  }
  PrepareReset(m_options.mouse);
  InstallSignalHandlers();
  return true;
}

TerminalDevice::~TerminalDevice() {
  if (!m_screen) return;
  RestoreSignalHandlers();
  if (m_options.mouse) mousemask(0, nullptr);
  if (g_active.exchange(false)) endwin();
  delscreen(AsScreen(m_screen));
}

int TerminalDevice::Columns() const { return COLS; }
int TerminalDevice::Rows() const { return LINES; }

int TerminalDevice::PairFor(COLORREF fg, COLORREF bg) {
  int f = ColorNumber(m_colorMode, fg);
  int b = ColorNumber(m_colorMode, bg);
  long long key = (static_cast<long long>(f) << 32) | static_cast<unsigned>(b);
  auto it = m_pairs.find(key);
  if (it != m_pairs.end()) return it->second;
  if (m_nextPair >= COLOR_PAIRS) return -1;
  int pair = m_nextPair++;
  init_extended_pair(pair, f, b);
  m_pairs.emplace(key, pair);
  return pair;
}

void TerminalDevice::DrawCell(const ui::Surface& surface, int x, int y) {
  const ui::Cell& cell = surface.At(x, y);
  wchar_t text[2] = {L' ', 0};
  char32_t ch = cell.ch;
  if (ch == 0) {
    // The right half of a wide character: drawn with its left half, if there is one.
    if (x > 0 && surface.At(x - 1, y).ch != 0 && ::wcwidth(static_cast<wchar_t>(surface.At(x - 1, y).ch)) == 2) return;
  } else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    text[0] = L'?';
  } else {
    int width = ::wcwidth(static_cast<wchar_t>(ch));
    bool room = x + 1 < surface.Width() && x + 1 < COLS && surface.At(x + 1, y).ch == 0;
    // What the terminal would draw at another width than the framework counted would shift the row.
    text[0] = (width == 1 || (width == 2 && room)) ? static_cast<wchar_t>(ch) : L'?';
  }
  attr_t attrs = A_NORMAL;
  int pair = 0;
  if (m_colorMode == ColorMode::kMonochrome) {
    if (ReverseInMonochrome(cell.fg, cell.bg)) attrs |= A_REVERSE;
  } else {
    pair = PairFor(cell.fg, cell.bg);
    if (pair < 0) pair = 0;
  }
  cchar_t cc;
  setcchar(&cc, text, attrs, 0, &pair);
  mvwadd_wch(stdscr, y, x, &cc);  // ERR at the bottom-right corner is expected: the cell is drawn all the same
}

void TerminalDevice::Present(const ui::Surface& surface) {
  if (m_suspended) return;
  bool full = !m_lastValid || m_last.Width() != surface.Width() || m_last.Height() != surface.Height();
  for (int pass = 0; pass < 2; ++pass) {
    if (full) werase(stdscr);
    int cols = std::min(surface.Width(), COLS), rows = std::min(surface.Height(), LINES);
    bool pairsRanOut = false;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        if (!full && surface.At(x, y) == m_last.At(x, y)) continue;
        // A changed right half is redrawn from its left half.
        if (surface.At(x, y).ch == 0 && x > 0) DrawCell(surface, x - 1, y);
        DrawCell(surface, x, y);
        if (m_colorMode != ColorMode::kMonochrome && m_nextPair >= COLOR_PAIRS) pairsRanOut = true;
      }
    }
    if (!pairsRanOut || pass == 1) break;
    // Start the pair cache afresh and draw everything once with it.
    m_pairs.clear();
    m_nextPair = 1;
    full = true;
  }
  wnoutrefresh(stdscr);
  doupdate();
  m_last = surface;
  m_lastValid = true;
}

void TerminalDevice::Deliver(const KeyDecoder::Output& out) {
  if (out.redraw) {
    clearok(curscr, TRUE);
    wrefresh(curscr);
  }
  for (const ui::InputEvent& e : out.events) m_queue.push_back(e);
}

bool TerminalDevice::WaitEvent(ui::InputEvent& event) {
  for (;;) {
    if (!m_queue.empty()) {
      event = m_queue.front();
      m_queue.pop_front();
      return true;
    }
    // A hung-up terminal answers every read at once with an error.
    if (m_readErrors > 10) return false;
    KeyDecoder::Output out;
    wtimeout(stdscr, m_decoder.Pending() ? kAltWindowMs : -1);
    wint_t wc = 0;
    errno = 0;
    int rc = wget_wch(stdscr, &wc);
    if (rc == ERR) {
      if (m_decoder.Pending()) {
        m_decoder.Feed(TermInput::Timeout(), &out);
      } else if (errno != EINTR) {
        ++m_readErrors;
      }
      Deliver(out);
      continue;
    }
    m_readErrors = 0;
    if (rc == KEY_CODE_YES && (wc == KEY_RESIZE || wc == KEY_MOUSE) && m_decoder.Pending()) {
      m_decoder.Feed(TermInput::Timeout(), &out);  // an Esc before them stands alone
    }
    if (rc == KEY_CODE_YES && wc == KEY_RESIZE) {
      m_lastValid = false;
      m_queue.push_back(ui::InputEvent::Resize(COLS, LINES));
    } else if (rc == KEY_CODE_YES && wc == KEY_MOUSE) {
      MEVENT me;
      if (getmouse(&me) == OK) {
        if (me.bstate & BUTTON1_PRESSED) out.events.push_back(ui::InputEvent::Click(me.x, me.y));
        if (me.bstate & BUTTON4_PRESSED) out.events.push_back(ui::InputEvent::Wheel(me.x, me.y, 1));
        if (me.bstate & BUTTON5_PRESSED) out.events.push_back(ui::InputEvent::Wheel(me.x, me.y, -1));
      }
    } else if (rc == KEY_CODE_YES) {
      if (std::optional<TermInput> key = KeyFromCurses(static_cast<int>(wc))) m_decoder.Feed(*key, &out);
    } else {
      m_decoder.Feed(TermInput::Char(static_cast<char32_t>(wc)), &out);
    }
    Deliver(out);
  }
}

void TerminalDevice::Suspend() {
  if (m_suspended) return;
  def_prog_mode();
  endwin();
  std::fflush(stdout);
  m_suspended = true;
}

void TerminalDevice::Resume() {
  if (!m_suspended) return;
  m_suspended = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  wrefresh(curscr);
}

}  // namespace term
