// Runs the quorva binary in a scratch folder as a script would, with its own
// state folder, and collects its exit status and output.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct QuorvaResult {
  int status;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// stdinFile, when given, is redirected to standard input; redirect is any
// further shell redirection of standard output.
inline QuorvaResult RunQuorva(const TempDir& dir, const std::vector<std::string>& args,
                              const std::string& stdinFile = "", const std::string& redirect = "") {
  std::string cmd = "cd " + ShellQuote(dir.path()) + " && XDG_STATE_HOME=" + ShellQuote(dir / "state") +
                    " QUORVA_DOCUMENTS=" + ShellQuote(dir / "docs") + " " + ShellQuote(QUORVA_BINARY_PATH);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  if (!stdinFile.empty()) cmd += " <" + ShellQuote(stdinFile);
  cmd += " 2>" + ShellQuote(dir / "stderr") + " " + redirect;
  QuorvaResult run;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
  run.status = WEXITSTATUS(pclose(p));
  auto err = ReadFileBytes(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}
