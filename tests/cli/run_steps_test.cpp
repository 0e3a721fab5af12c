// ./run's steps (scripts/run-steps.sh): a build that says nothing when there
// is nothing to build, and the user's own examples folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "quorva_run.h"
#include "support/temp_dir.h"

namespace {

// RunSteps gives each test's shell text a fresh bash process and hands back its exit status and
// both output streams in this struct. No shell state passes from one call to the next, so a later
// call sees earlier work only through files under the test's TempDir: the examples folder, a CMake
// build tree or the build's stamp. The order of calls within a test therefore matters, because
// each one judges what the ones before it left on disk.
struct Shell {
  int status;
  std::string out;
  std::string err;
};

// Runs script in bash with run-steps.sh sourced, under env (VAR=value ...).
Shell RunSteps(const TempDir& dir, const std::string& env, const std::string& script) {
  const std::string steps = std::string(QUORVA_SOURCE_DIR) + "/scripts/run-steps.sh";
  // The script is quoted as a whole because two shells read it: popen's shell strips the outer
  // quotes and bash parses what is left. env is pasted in unquoted so that it splits into separate
  // assignments, which means callers must quote the values themselves. XDG_DATA_HOME is dropped
  // first, so the developer's own setting counts only if a test passes one. With set -e a failing
  // step ends bash with a nonzero status.
  std::string cmd = "cd " + ShellQuote(dir.path()) + " && env -u XDG_DATA_HOME " + env + " bash -c " +
                    ShellQuote("set -euo pipefail; . " + ShellQuote(steps) + "; " + script) + " 2>" +
                    ShellQuote(dir / "stderr");
  Shell run;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  run.status = WEXITSTATUS(pclose(p));
  // Read only after pclose has waited for the shell, when the file is complete. The redirection
  // truncates it on every run, so it holds this run's errors alone.
  auto err = ReadFileBytes(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}

TEST(RunStepsTest, ExamplesAreCopiedOnceAndNeverOverwritten) {
  TempDir dir;
  const std::string data = dir / "data";
  const std::string env = "XDG_DATA_HOME=" + ShellQuote(data) + " XDG_STATE_HOME=" + ShellQuote(dir / "state");
  const std::string folder = data + "/quorva/examples";
  const std::string make = "quorva_user_examples " + ShellQuote(QUORVA_BINARY_PATH);

  Shell first = RunSteps(dir, env, make);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, folder + "\n");
  for (const char* name : {"Books.pdb", "Stock.pdb", "Contacts/Contacts.pdb", "Orders.pdb"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  }
  // Work done there: a record added, a database deleted, one of the user's own.
  ASSERT_EQ(RunQuorva(dir, {"add", folder + "/Books.pdb", "Mine", "Me", "2020", "TRUE", "2024-06-01"}).status, 0);
  // Taken after the record was added, so the comparison below fails if the second call puts the
  // shipped Books.pdb back.
  const auto books = ReadFileBytes(folder + "/Books.pdb");
  // A deleted example has to stay deleted, so the second call may not simply fill in whichever
  // files are missing.
  std::filesystem::remove(folder + "/Stock.pdb");
  WriteFileBytes(folder + "/Own.pdb", {'o', 'w', 'n'});

  Shell again = RunSteps(dir, env, make);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, folder + "\n");
  EXPECT_EQ(ReadFileBytes(folder + "/Books.pdb"), books);
  EXPECT_FALSE(std::filesystem::exists(folder + "/Stock.pdb"));
  EXPECT_EQ(ReadFileBytes(folder + "/Own.pdb"), (std::vector<unsigned char>{'o', 'w', 'n'}));
  // Nothing else was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data + "/quorva"), {}), 1);
}

TEST(RunStepsTest, ExamplesFolderFollowsXdgDataHome) {
  TempDir dir;
  const std::string home = dir / "home";
  // Unset, empty and relative values of XDG_DATA_HOME all fall back to .local/share under HOME;
  // only an absolute path is used. The first case relies on RunSteps having removed the variable.
  struct Case {
    std::string env;
    std::string folder;
  } cases[] = {
      {"HOME=" + ShellQuote(home), home + "/.local/share/quorva/examples"},
      {"HOME=" + ShellQuote(home) + " XDG_DATA_HOME=", home + "/.local/share/quorva/examples"},
      {"HOME=" + ShellQuote(home) + " XDG_DATA_HOME=relative", home + "/.local/share/quorva/examples"},
      {"HOME=" + ShellQuote(home) + " XDG_DATA_HOME=/srv/data", "/srv/data/quorva/examples"},
  };
  for (const Case& c : cases) {
    Shell run = RunSteps(dir, c.env, "quorva_examples_folder");
    EXPECT_EQ(run.status, 0) << c.env;
    EXPECT_EQ(run.out, c.folder + "\n") << c.env;
  }
}

// A project whose only step copies a file, so a rebuild is quick.
TEST(RunStepsTest, BuildSaysNothingWhenUpToDate) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  // NONE enables no language, so no compiler is needed. CONFIGURE_DEPENDS makes the build check
  // the glob again each time, so even an up-to-date build has a step running whose output must
  // stay hidden.
  std::ofstream(dir / "src/CMakeLists.txt") << "cmake_minimum_required(VERSION 3.20)\n"
                                               "project(t NONE)\n"
                                               "file(GLOB inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.txt)\n"
                                               "add_custom_command(OUTPUT out.txt COMMAND ${CMAKE_COMMAND} -E copy "
                                               "${CMAKE_SOURCE_DIR}/in.txt out.txt DEPENDS ${CMAKE_SOURCE_DIR}/in.txt)\n"
                                               "add_custom_target(copy ALL DEPENDS out.txt)\n";
  std::ofstream(dir / "src/in.txt") << "one\n";
  ASSERT_EQ(std::system(("cmake -S " + ShellQuote(dir / "src") + " -B " + ShellQuote(dir / "build") +
                         " -G Ninja >/dev/null")
                            .c_str()),
            0);
  Shell built = RunSteps(dir, "", "quorva_build_quietly build");
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.out, "");
  EXPECT_NE(built.err.find("out.txt"), std::string::npos) << built.err;

  Shell upToDate = RunSteps(dir, "", "quorva_build_quietly build");
  EXPECT_EQ(upToDate.status, 0);
  EXPECT_EQ(upToDate.out, "");
  EXPECT_EQ(upToDate.err, "");

  // A failed build still shows why, and fails.
  std::filesystem::remove(dir / "src/in.txt");
  // With in.txt gone the copy rule has no input, and the new name changes the glob's result as
  // well.
  std::ofstream(dir / "src/other.txt") << "\n";
  Shell failed = RunSteps(dir, "", "quorva_build_quietly build");
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.err, "");
}

// ./run's fast path: a build counts as current only until anything in the
// tree (but the build folder and .git) is edited, added or removed after it.
TEST(RunStepsTest, ABuildIsCurrentUntilTheTreeChanges) {
  TempDir dir;
  const std::string root = dir / "src";
  std::filesystem::create_directories(root + "/lib/deep");
  std::filesystem::create_directories(root + "/.git");
  std::ofstream(root + "/CMakeLists.txt") << "cmake_minimum_required(VERSION 3.20)\n"
                                             "project(t NONE)\n"
                                             "add_custom_command(OUTPUT quorva COMMAND ${CMAKE_COMMAND} -E copy "
                                             "${CMAKE_SOURCE_DIR}/in.sh quorva DEPENDS ${CMAKE_SOURCE_DIR}/in.sh)\n"
                                             "add_custom_target(copy ALL DEPENDS quorva)\n";
  std::ofstream(root + "/in.sh") << "#!/bin/sh\n";
  // cmake -E copy keeps permissions, so the built quorva is executable too.
  std::filesystem::permissions(root + "/in.sh", std::filesystem::perms::owner_all);
  std::ofstream(root + "/lib/deep/a.cpp") << "a\n";
  const std::string build = root + "/build/release";
  ASSERT_EQ(std::system(("cmake -S " + ShellQuote(root) + " -B " + ShellQuote(build) + " -G Ninja >/dev/null").c_str()),
            0);
  const std::string args = ShellQuote(root) + " " + ShellQuote(build);
  auto current = [&] { return RunSteps(dir, "", "quorva_build_is_current " + args).status == 0; };
  auto stamp = [&] { return RunSteps(dir, "", "quorva_build_and_stamp " + args).status; };
  EXPECT_FALSE(current()) << "never built";
  ASSERT_EQ(stamp(), 0);
  EXPECT_TRUE(current());

  // The file system's clock may tick coarsely: changes are stamped a second on.
  auto later = [&] { return std::filesystem::last_write_time(build + "/.run-stamp") + std::chrono::seconds(2); };
  auto touch = [&](const std::string& path) { std::filesystem::last_write_time(path, later()); };
  std::ofstream(root + "/build/release/extra.o") << "\n";
  touch(root + "/build/release/extra.o");
  std::ofstream(root + "/.git/index") << "\n";
  touch(root + "/.git/index");
  EXPECT_TRUE(current()) << "the build's own files and .git do not count";

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a file edited", [&] { touch(root + "/lib/deep/a.cpp"); }},
      {"a file added", [&] {
         std::ofstream(root + "/lib/b.cpp") << "b\n";
         // Dated 58 seconds before the stamp (2 - 60), like a file moved in with its old time.
         // Only the newer time of the lib folder can give the addition away.
         std::filesystem::last_write_time(root + "/lib/b.cpp", later() - std::chrono::seconds(60));
         touch(root + "/lib");
       }},
      {"a file removed", [&] {
         std::filesystem::remove(root + "/lib/deep/a.cpp");
         // A removed file leaves no time of its own to compare, so the folder's time has to show
         // it.
         touch(root + "/lib/deep");
       }},
  };
  // Everything in the tree a minute old, so that only the change is newer than the stamp.
  auto settle = [&] {
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60);
    // The recursive iterator does not yield its starting folder, so the root is set separately.
    std::filesystem::last_write_time(root, past);
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
      if (it->path() == root + "/build") {
        // Skipping the build folder leaves the times of the stamp and the build's outputs alone.
        it.disable_recursion_pending();
        continue;
      }
      std::filesystem::last_write_time(it->path(), past);
    }
  };
  for (const auto& c : changes) {
    // Needed before each stamp, because the previous change left times two seconds ahead that
    // could still look newer than the new stamp. The check that the build is current then ties the
    // later failure to this change alone.
    settle();
    ASSERT_EQ(stamp(), 0) << c.what;
    ASSERT_TRUE(current()) << c.what;
    c.change();
    EXPECT_FALSE(current()) << c.what;
  }

  // A failed build leaves the build not current.
  settle();
  // A good stamp is made first, so the last check shows that an earlier success does not cover for
  // a failed build.
  ASSERT_EQ(stamp(), 0);
  std::filesystem::remove(root + "/in.sh");
  // Dates the removal after the good stamp. It has to run before the failing build, as the time is
  // worked out from that stamp.
  touch(root);
  EXPECT_NE(stamp(), 0);
  EXPECT_FALSE(current());
}

}  // namespace
