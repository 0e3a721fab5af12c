// Shows the terminal device at work for term_tmux_test: the size and colour
// mode on the top line, then the last events it read, one a line; a light
// row, a selected row and a wide character below. 'c' clears the log, 'q' ends
// it. Its process id
// goes to the file named by the first argument.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/term/terminal_device.h"

namespace {

void Put(ui::Surface& s, int x, int y, const std::u32string& text, COLORREF fg, COLORREF bg) {
  for (char32_t c : text) {
    if (!s.Contains(x, y)) return;
    s.At(x, y) = ui::Cell{c, fg, bg};
    ++x;
  }
}

std::u32string Ascii(const std::string& s) { return std::u32string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  term::TerminalOptions options;
  std::string pidFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--no-mouse") {
      options.mouse = false;
    } else {
      pidFile = arg;
    }
  }
  std::string error;
  std::unique_ptr<term::TerminalDevice> device = term::TerminalDevice::Open(options, &error);
  if (!device) {
    std::fprintf(stderr, "term_echo: %s\n", error.c_str());
    return 2;
  }
  if (!pidFile.empty()) {
    if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  std::vector<std::string> log;
  for (;;) {
    ui::Surface s(device->Columns(), device->Rows());
    Put(s, 0, 0,
        Ascii("ready " + std::to_string(s.Width()) + "x" + std::to_string(s.Height()) +
              " mode=" + std::to_string(static_cast<int>(device->colorMode()))),
        RGB(0, 0, 0), RGB(255, 255, 255));
    Put(s, 0, 1, Ascii("shaded"), RGB(0, 0, 0), RGB(206, 207, 255));
    Put(s, 0, 2, Ascii("selected"), RGB(255, 255, 255), RGB(0, 0, 128));
    Put(s, 0, 3, std::u32string(U"wide:\u4e2d\u0000|", 8), RGB(0, 0, 0), RGB(255, 255, 255));
    size_t first = log.size() > 8 ? log.size() - 8 : 0;
    for (size_t i = first; i < log.size(); ++i) {
      Put(s, 0, 4 + static_cast<int>(i - first), Ascii(log[i]), RGB(0, 0, 0), RGB(255, 255, 255));
    }
    device->Present(s);
    ui::InputEvent e;
    if (!device->WaitEvent(e)) break;
    if (e.type == ui::InputEvent::Type::Resize) {
      log.push_back("resize " + std::to_string(e.cols) + "x" + std::to_string(e.rows));
    } else if (e.type == ui::InputEvent::Type::Wheel) {
      log.push_back("wheel " + std::to_string(e.notches) + " at " + std::to_string(e.x) + "," + std::to_string(e.y));
    } else if (e.type == ui::InputEvent::Type::Click) {
      log.push_back("click " + std::to_string(e.x) + "," + std::to_string(e.y));
    } else {
      if (e.ch == U'q') break;
      if (e.ch == U'c') {
        log.clear();
        continue;
      }
      log.push_back("key vk=" + std::to_string(e.vk) + " ch=" + std::to_string(static_cast<unsigned>(e.ch)) +
                    " mod=" + std::to_string(e.modifiers));
    }
  }
  return 0;
}
