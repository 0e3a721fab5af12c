// Runs the quorva binary (or strace around it) as its own process, with the
// device root under a scratch folder, and reads what it left behind.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed
  bool killed = false;
  std::string err;
};

// Started, not yet waited for.
struct Started {
  pid_t pid = -1;
  std::string errFile;
};

// A scratch folder holding the databases and the device root "state/quorva".
class Sandbox {
 public:
  Sandbox() { std::filesystem::create_directories(dir / "state/quorva"); }

  std::string Path(const std::string& name) const { return dir / name; }
  // The journal and the temporary file of the database at path, named by its
  // device and inode.
  std::string Journal(const std::string& database) const { return Slot(database) + ".journal"; }
  std::string Temp(const std::string& database) const { return Slot(database) + ".pdb"; }
  // The one journal (temporary file) in the device root, or where the single
  // one of older builds goes when there is none.
  std::string Journal() const { return Only(".journal"); }
  std::string Temp() const { return Only(".pdb"); }
  bool LeftNothing() const { return Left().empty(); }
  // Every journal and temporary file in the device root.
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "state/quorva")) {
      if (entry.path().filename().string().starts_with("TempQuorvaFile")) left.push_back(entry.path().string());
    }
    return left;
  }

  // argv[0] is a program path; stdout goes to outFile.
  Started Start(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") const {
    Started s;
    s.errFile = dir / ("stderr." + std::to_string(m_runs++));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string state = dir / "state";
    s.pid = fork();
    if (s.pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      // Leak checking cannot run under a tracer, and is the other tests' business.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(s.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(126);
      dup2(out, 1);
      dup2(err, 2);
      execvp(args[0], args.data());
      _exit(127);
    }
    return s;
  }

  ProcessResult Wait(const Started& s) const {
    int status = 0;
    waitpid(s.pid, &status, 0);
    ProcessResult r;
    r.killed = WIFSIGNALED(status);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(s.errFile);
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
    return r;
  }

  ProcessResult Run(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") const {
    return Wait(Start(argv, outFile));
  }

  // quorva ARGS...
  ProcessResult Quorva(std::vector<std::string> args, const std::string& outFile = "/dev/null") const {
    args.insert(args.begin(), QUORVA_BINARY_PATH);
    return Run(args, outFile);
  }

  TempDir dir;

 private:
  std::string Slot(const std::string& database) const {
    struct stat st {};
    if (::stat(database.c_str(), &st) != 0) return dir / "state/quorva/TempQuorvaFile-missing";
    return dir / ("state/quorva/TempQuorvaFile-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino));
  }
  std::string Only(const std::string& suffix) const {
    std::string found;
    for (const std::string& path : Left()) {
      if (path.ends_with(suffix)) found = found.empty() ? path : "several";
    }
    return found.empty() || found == "several" ? dir / ("state/quorva/TempQuorvaFile" + suffix) : found;
  }

  mutable int m_runs = 0;
};

inline bool HaveStrace() { return std::system("strace -V > /dev/null 2>&1") == 0; }
