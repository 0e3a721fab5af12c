// Handing a field's text to another program (web browser, mail, phone). This
// is the one place where text from a file reaches the system, so nothing in
// it may run a command or pass an option: a program is started directly
// (never through a shell) with exactly one operand, and the operand is built
// here by fixed rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/cstring.h"
#include "platform/core/service.h"

namespace platform {

// Starts programs. A swappable service (see platform/core/service.h): the
// program's start installs the real one (SpawnLauncher) with ScopedLauncher;
// tests install a recording one.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Runs program (looked up on PATH when it holds no "/") with operand as its
  // only argument and waits for it to end. true when it started and ended
  // with status 0. REQUIRES: IsProgramName(program), IsSafeOperand(operand).
  virtual bool Run(const std::string& program, const std::string& operand) = 0;

  // REQUIRES: a ScopedLauncher is alive (the program's start or the test made one).
  static Launcher& Current() { return ServiceSlot<Launcher>::Current("launcher"); }
};

// posix_spawnp, argv = { program, operand }, the caller's environment, default
// signal handling and an empty signal mask. The child inherits standard input,
// output and error only (no database or other descriptor). Refuses (false,
// nothing started) a program or operand that breaks the REQUIRES above.
class SpawnLauncher final : public Launcher {
 public:
  bool Run(const std::string& program, const std::string& operand) override;
};

// Makes a launcher current for the lifetime of this object.
using ScopedLauncher = ScopedService<Launcher>;

// A program and its one operand.
struct LaunchTarget {
  std::string program;
  std::string operand;
  friend bool operator==(const LaunchTarget&, const LaunchTarget&) = default;
};

// One program name or path: letters, digits and . _ + - /, not starting
// with "-". No blanks, no shell words, no "%s".
bool IsProgramName(std::string_view program);
// Not empty, not starting with "-", and only the printable ASCII characters
// "!" to "~" (so no blank, control character or byte above 0x7E).
bool IsSafeOperand(std::string_view operand);

// UTF-8 of text with every byte outside "!" to "~" written as %XX: blanks,
// control characters (line breaks included) and every non-ASCII character.
std::string PercentEncode(const CString& text);

// $BROWSER when it is one program name (IsProgramName), else "xdg-open".
std::string WebBrowserProgram();

// A field's text as the address a browser opens: blanks and control
// characters at both ends dropped, as a browser does with a typed address;
// "http://" put before a text without a scheme ("example.com",
// "localhost:8080/x"); only http, https and ftp addresses pass. nullopt for
// anything else ("file:", "javascript:", "mailto:"), an empty text, or a
// text that starts with "-".
std::optional<LaunchTarget> WebTarget(const CString& text);
// "mailto:" + the text (percent-encoded) for xdg-open.
LaunchTarget MailTarget(const CString& text);
// "tel:" + the number (percent-encoded) for xdg-open.
LaunchTarget CallTarget(const CString& number);

}  // namespace platform
