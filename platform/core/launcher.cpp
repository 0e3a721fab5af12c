/*
 * Turns the text of a web, mail or phone field into a program and one operand, then starts that
 * program and waits for it. The target functions percent-encode the text behind a fixed or
 * accepted scheme, so their operands meet IsSafeOperand. SpawnLauncher::Run tests both strings
 * again before it starts anything, because it can be called with other strings too.
 */
#include "platform/core/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {
namespace {

bool IsPrintable(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// 0x80 to 0xA0 covers the C1 control characters and the no-break space.
bool IsEdgeSpace(char16_t c) { return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0); }

// The scheme of "scheme:rest" in lower case, or "" when text has none. A
// name followed by ":" and a port number ("localhost:8080") is a host, not a
// scheme.
std::u16string SchemeOf(const CString& text) {
  const std::u16string& s = text.str();
  if (s.empty() || !IsAsciiAlpha(s[0])) return {};
  size_t i = 1;
  while (i < s.size() &&
         (IsAsciiAlpha(s[i]) || (s[i] >= u'0' && s[i] <= u'9') || s[i] == u'+' || s[i] == u'-' || s[i] == u'.')) {
    ++i;
  }
  if (i == s.size() || s[i] != u':') return {};
  // In "localhost:8080/x" the digits fill indexes 10 to 13 and "/" follows, so it is a host.
  // "localhost:" has no digits and yields the scheme "localhost", which WebTarget refuses.
  size_t port = i + 1;
  while (port < s.size() && s[port] >= u'0' && s[port] <= u'9') ++port;
  if (port > i + 1 && (port == s.size() || s[port] == u'/' || s[port] == u'?' || s[port] == u'#')) return {};
  std::u16string scheme = s.substr(0, i);
  for (char16_t& c : scheme) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return scheme;
}

}  // namespace

bool IsProgramName(std::string_view program) {
  if (program.empty() || program[0] == '-') return false;
  for (char c : program) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

bool IsSafeOperand(std::string_view operand) {
  if (operand.empty() || operand[0] == '-') return false;
  for (char c : operand) {
    if (!IsPrintable(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string PercentEncode(const CString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte above 0x7F gives a high digit of 8 to 15 and not a negative index:
  // "é" is C3 A9 and becomes "%C3%A9". A "%" is printable and stays, so "%20" is not encoded
  // twice.
  for (unsigned char c : text.ToUtf8()) {
    if (IsPrintable(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string WebBrowserProgram() {
  const char* browser = std::getenv("BROWSER");
  return browser && IsProgramName(browser) ? std::string(browser) : std::string("xdg-open");
}

std::optional<LaunchTarget> WebTarget(const CString& text) {
  const std::u16string& s = text.str();
  size_t first = 0, last = s.size();
  while (first < last && IsEdgeSpace(s[first])) ++first;
  while (last > first && IsEdgeSpace(s[last - 1])) --last;
  const CString address(s.substr(first, last - first));
  if (address.IsEmpty() || address[0] == u'-') return std::nullopt;
  const std::u16string scheme = SchemeOf(address);
  std::string operand;
  if (scheme.empty()) {
    operand = "http://" + PercentEncode(address);
  } else if (scheme == u"http" || scheme == u"https" || scheme == u"ftp") {
    // The scheme in lower case: some handlers match it exactly.
    operand = CString(scheme).ToUtf8() + PercentEncode(address.Mid(static_cast<int>(scheme.size())));
  } else {
    return std::nullopt;
  }
  return LaunchTarget{WebBrowserProgram(), operand};
}

LaunchTarget MailTarget(const CString& text) { return {"xdg-open", "mailto:" + PercentEncode(text)}; }

LaunchTarget CallTarget(const CString& number) { return {"xdg-open", "tel:" + PercentEncode(number)}; }

bool SpawnLauncher::Run(const std::string& program, const std::string& operand) {
  if (!IsProgramName(program) || !IsSafeOperand(operand)) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // Databases are opened close-on-exec already; this also closes anything
  // a library left open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // An ignored signal stays ignored across exec, so the child's signals are reset to their
  // defaults.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two sets above have no effect.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // argv takes pointers to writable text, so it points into these copies.
  std::string prog = program, arg = operand;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, prog.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself; there is no child to wait for.
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt the wait; the child must still be collected or it would stay a zombie.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
