// The layers, read from the includes. Each folder may include only the
// folders its layer sits on; the build enforces the same through per-target
// include paths (quorva_layer in CMakeLists.txt), this test says it in words.
// SQLite, like the terminal library, has one layer that sees it: sqlite/,
// the bridge that cli/ calls.
// When it fails: move the code to the layer it belongs to, or call it through
// a seam the lower layer declares; do not widen a rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rules are plain functions from a path relative to the tree's root and a file's text to a list of
// complaints, so the same code runs on made-up snippets and on the real tree. The path picks the
// first matching Layer, whose allowed list then judges the quoted includes; two further scans look
// for command registration in OnInitDialog and for direct disk calls. In both lists of a Layer an
// entry ending in '/' is a prefix, and one without it must equal the whole path. The first two
// tests try the rules on snippets, and the last walks the sources and turns each complaint into a
// failure.
struct Layer {
  std::vector<std::string> folders;  // paths from the tree's root; a file name stands for itself
  std::vector<std::string> allowed;  // folders (or single headers) its files may include
};

// Serves both as the folders of the screens' layer and as part of what it may include, so these
// folders may include one another freely. A folder added here is also opened to app/run_app.cpp.
const std::vector<std::string> kScreens = {"app/", "browse/", "tools/", "design/", "resources/"};

// Takes a by value: kScreens is copied before it grows, and stays as it was for the next caller.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Most specific first: the first layer whose folder holds a file rules it.
const std::vector<Layer>& Layers() {
  // Order decides here: app/run_app.cpp also starts with "app/", so if the kScreens entry came
  // first it would rule that file and refuse its platform/term/ includes. The table is built once
  // and never changed, which keeps the pointers LayerOf hands out valid.
  static const std::vector<Layer> layers = {
      // The program's assembly: the screens on the real terminal.
      {{"app/run_app.cpp"}, Join(kScreens, {"engine/", "platform/core/", "platform/ui/", "platform/term/"})},
      {{"main.cpp"}, {"cli/", "app/run_app.h", "platform/core/"}},
      {{"platform/core/"}, {"platform/core/"}},
      {{"engine/"}, {"engine/", "platform/core/"}},
      // The value codec: what a value typed or stored means, CSV and JSON;
      // the command line and the SQLite bridge both speak it.
      {{"values/"}, {"values/", "engine/", "platform/core/"}},
      {{"sqlite/"}, {"sqlite/", "values/", "engine/", "platform/core/"}},
      {{"cli/"}, {"cli/", "sqlite/", "values/", "engine/", "platform/core/"}},
      {{"platform/ui/"}, {"platform/ui/", "platform/core/"}},
      {{"platform/term/"}, {"platform/term/", "platform/ui/", "platform/core/"}},
      {kScreens, Join(kScreens, {"engine/", "platform/ui/", "platform/core/"})},
  };
  return layers;
}

// compare() clamps the length to what s holds, so an s shorter than prefix is simply unequal and
// needs no check beforehand.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Gives null for a path no entry covers, such as "platform/x.cpp", since only the subfolders of
// platform/ are listed. The pointer leads into the static table; callers do not own it.
const Layer* LayerOf(const std::string& file) {
  for (const Layer& layer : Layers()) {
    for (const std::string& folder : layer.folders) {
      // back() needs a non-empty entry. "cli/" takes "cli/x.cpp" and anything deeper but not
      // "client/x.cpp", thanks to the slash; "main.cpp" takes only itself.
      if (folder.back() == '/' ? StartsWith(file, folder) : file == folder) return &layer;
    }
  }
  return nullptr;
}

// Joins for the failure message: "cli/" and "engine/" become "cli/, engine/".
std::string List(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// What is wrong with the includes of file (a path from the tree's root), one line each.
std::vector<std::string> Violations(const std::string& file, const std::string& text) {
  std::vector<std::string> out;
  const Layer* layer = LayerOf(file);
  // A file without a layer gets no complaint here, so the walk over the tree asserts LayerOf on
  // its own before it calls this.
  if (!layer) return out;
  // Group 1 is the opening delimiter, which tells the two kinds of include apart below, and group
  // 2 the header. Only blanks may stand before '#', so an include behind "//" is not read.
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  // Matches by the last part of the path, as in <curses.h> or <ncursesw/curses.h>, and by anything
  // under ncurses/ or ncursesw/. The (^|/) makes a name match whole: <term.h> is caught, a header
  // that merely ends in "term.h" is not.
  static const std::regex curses(R"((^|/)(n?curses\w*|term|termcap|panel|menu|form)\.h$|^ncursesw?/)");
  static const std::regex sqlite(R"((^|/)sqlite3\w*\.h$)");
  std::istringstream lines(text);
  std::string line;
  // The count goes up in the loop's header, so the continues below keep the reported numbers in
  // step with the file.
  for (int n = 1; std::getline(lines, line); ++n) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string header = m[2];
    const std::string where = file + ":" + std::to_string(n) + ": includes " + m[1].str() + header +
                              (m[1] == "<" ? ">" : "\"");
    // Angle brackets are held only against the two library rules and never against the allowed
    // list; otherwise <vector> would need an entry in every layer.
    if (m[1] == "<") {
      if (std::regex_search(header, curses) && !StartsWith(file, "platform/term/")) {
        out.push_back(where + "; only platform/term/ talks to the terminal library");
      }
      if (std::regex_search(header, sqlite) && !StartsWith(file, "sqlite/")) {
        out.push_back(where + "; only sqlite/ talks to SQLite");
      }
      continue;
    }
    // "x.h" does not say which folder it comes from, and "../engine/coding.h" would match no
    // prefix in the table. Either gets this one complaint and skips the layer check, which would
    // report the same line twice.
    if (header.find('/') == std::string::npos || header.find("..") != std::string::npos) {
      out.push_back(where + "; write includes from the tree's root, as \"engine/pdb_database.h\"");
      continue;
    }
    bool ok = false;
    for (const std::string& allowed : layer->allowed) {
      // For main.cpp, "app/run_app.h" lets in that one header, while any other from app/ is
      // refused.
      if (allowed.back() == '/' ? StartsWith(header, allowed) : header == allowed) ok = true;
    }
    if (!ok) out.push_back(where + "; this layer may include only " + List(layer->allowed));
  }
  return out;
}

// Dialogs register their command handlers in one place, the constructor, so a
// reader finds every command of a screen at the top of its file.
std::vector<std::string> CommandsOutsideConstructors(const std::string& file, const std::string& text) {
  std::vector<std::string> out;
  // Wants the opening brace after the parentheses, so it finds definitions and passes over a call
  // such as Base::OnInitDialog(); which ends in a semicolon. The text is searched whole, not by
  // line, so the brace may stand on the next line.
  static const std::regex init(R"(::OnInitDialog\(\)\s*\{)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), init); it != std::sregex_iterator(); ++it) {
    size_t pos = static_cast<size_t>(it->position() + it->length());
    // The match has already consumed the opening brace, hence 1 and not 0.
    int depth = 1;
    size_t end = pos;
    // Stops just past the brace that closes the body, or at the end of the text. For "{ if (a) {
    // b(); } return TRUE; }" depth goes 1, 2, 1, 0, so the inner block does not end the scan.
    for (; end < text.size() && depth > 0; ++end) depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
    const std::string body = text.substr(pos, end - pos);
    // The open parenthesis belongs to each name: without it "MapCommand" would also be found
    // inside "MapCommandNotify" and be reported twice. A name is reported once per body, however
    // often it is called.
    for (const char* call : {"MapCommand(", "MapCommandNotify(", "MapNotify("}) {
      if (body.find(call) != std::string::npos) {
        out.push_back(file + ": OnInitDialog calls " + call + "); register commands in the constructor");
      }
    }
  }
  return out;
}

// Calls that reach the disk without platform::FileSystem, which tests swap for
// one in memory or one that fails: only the real file system makes them.
std::vector<std::string> DiskCallsOutsideTheSeam(const std::string& file, const std::string& text) {
  std::vector<std::string> out;
  if (file == "platform/core/filesystem.cpp") return out;
  // The character before a bare name may not be a word character, '.', '>' or ':', which leaves
  // out m_file.open( and std::remove(, while the optional "::" still admits ::stat(. A parenthesis
  // must follow, so "struct stat st" passes. The other alternatives take std::filesystem's
  // functions and file streams. Case counts: Open( is no match.
  static const std::regex call(
      R"((^|[^\w.>:])(::)?(opendir|fdopendir|readdir|stat|lstat|fstatat|statx|realpath|open|openat|creat|rename|)"
      R"(renameat2?|unlink|unlinkat|rmdir|mkdir|mkdirat|fopen|truncate|remove|access|fsync)\s*\()"
      R"(|std::filesystem::(is_directory|is_regular_file|exists|status|symlink_status|canonical|weakly_canonical|)"
      R"(remove|remove_all|rename|create_director(y|ies)|(recursive_)?directory_iterator|file_size)\b)"
      R"(|std::[io]?fstream\b|\b[io]fstream\s+\w)");
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    // Drops a trailing comment, so prose like "open (read) it first" is not taken for a call. With
    // no "//" find gives npos and substr keeps the whole line. The result needs a name because the
    // match points into it.
    const std::string code = line.substr(0, line.find("//"));
    std::smatch m;
    // Reports the first match of a line only; m[0] includes the character before the name and the
    // parenthesis after it.
    if (std::regex_search(code, m, call)) {
      out.push_back(file + ":" + std::to_string(n) + ": " + m[0].str() +
                    "... reaches the disk around platform::FileSystem; call it through the device's Fs()");
    }
  }
  return out;
}

TEST(Layers, TheSeamRuleCatchesADirectDiskCall) {
  struct {
    const char* text;
    bool wrong;
  } cases[] = {
      {"  if (::stat(path.c_str(), &st) != 0) return;\n", true},
      {"  DIR* d = opendir(folder.c_str());\n", true},
      {"  char* r = realpath(p, nullptr);\n", true},
      {"  int fd = ::open(p, O_RDONLY);\n", true},
      {"  ::rename(a, b);\n", true},
      {"  unlink (p);\n", true},
      {"  if (std::filesystem::is_directory(p, ec)) {}\n", true},
      {"  std::ifstream in(p);\n", true},
      {"  struct stat st {};\n", false},
      {"  v.erase(std::remove(v.begin(), v.end(), x), v.end());\n", false},
      {"  if (!file.Open(path, mode)) return;  // open (read) it first\n", false},
      {"  m_file.open(p);\n", false},
      {"  device.Fs().Stat(path, &kind);\n", false},
  };
  // The path only has to differ from the exempt one; no such file is opened.
  for (const auto& c : cases) {
    EXPECT_EQ(!DiskCallsOutsideTheSeam("engine/x.cpp", c.text).empty(), c.wrong) << c.text;
  }
  // The same ::stat text that is wrong in engine/ must pass in the file that implements the seam.
  EXPECT_TRUE(DiskCallsOutsideTheSeam("platform/core/filesystem.cpp", cases[0].text).empty());
}

TEST(Layers, TheRulesCatchAWrongInclude) {
  struct {
    const char* file;
    const char* text;
    bool wrong;
  } cases[] = {
      {"engine/x.cpp", "#include \"platform/core/file.h\"\n#include <vector>\n", false},
      {"engine/x.cpp", "#include \"platform/ui/wnd.h\"\n", true},
      {"engine/x.cpp", "  #  include \"app/quorva_app.h\"\n", true},
      {"cli/x.cpp", "#include \"engine/pdb_database.h\"\n", false},
      {"cli/x.cpp", "#include \"platform/ui/dialog.h\"\n", true},
      {"platform/core/x.cpp", "#include \"engine/coding.h\"\n", true},
      {"platform/ui/x.cpp", "#include \"engine/pdb_database.h\"\n", true},
      {"platform/ui/x.cpp", "#include \"tools/preferences.h\"\n", true},
      {"platform/ui/x.cpp", "#include <ncursesw/curses.h>\n", true},
      {"platform/term/x.cpp", "#include <curses.h>\n#include \"platform/ui/wnd.h\"\n", false},
      {"tools/x.cpp", "#include <term.h>\n", true},
      {"tools/x.cpp", "#include \"platform/term/terminal_device.h\"\n", true},
      {"browse/x.cpp", "#include \"engine/pdb_database.h\"\n#include \"tools/preferences.h\"\n", false},
      {"app/run_app.cpp", "#include \"platform/term/terminal_device.h\"\n", false},
      {"design/x.cpp", "#include \"x.h\"\n", true},
      {"design/x.cpp", "#include \"../engine/coding.h\"\n", true},
      {"cli/x.cpp", "#include <sqlite3.h>\n", true},
      {"cli/x.cpp", "#include \"sqlite/sql_session.h\"\n", false},
      {"sqlite/x.cpp", "#include <sqlite3ext.h>\n#include \"engine/pdb_database.h\"\n", false},
      {"sqlite/x.cpp", "#include \"values/values.h\"\n#include \"values/stored_value.h\"\n", false},
      {"sqlite/x.cpp", "#include \"cli/cli_internal.h\"\n", true},
      {"sqlite/x.cpp", "#include \"cli/values.h\"\n", true},
      {"values/values.cpp", "#include \"sqlite/sqlite_table.h\"\n", true},
      {"values/json.cpp", "#include \"cli/cli_internal.h\"\n", true},
      {"values/csv.cpp", "#include \"engine/pdb_database.h\"\n", false},
      {"cli/x.cpp", "#include \"values/csv.h\"\n", false},
      {"engine/x.cpp", "#include \"values/values.h\"\n", true},
      {"engine/x.cpp", "#include \"sqlite/pdb_module.h\"\n", true},
      {"engine/x.cpp", "#include <sqlite3.h>\n", true},
      {"browse/x.cpp", "#include <sqlite3ext.h>\n", true},
      {"platform/core/x.cpp", "#include <sqlite3.h>\n", true},
      {"main.cpp", "#include <sqlite3.h>\n", true},
  };
  // Checks whether there is any complaint, not how many or which, so a wrong row should break just
  // the rule it is meant for.
  for (const auto& c : cases) {
    EXPECT_EQ(!Violations(c.file, c.text).empty(), c.wrong) << c.file << ": " << c.text;
  }
  // The calls sit before and after OnInitDialog: a scan that ran past its closing brace would
  // reach MapNotify in Other and fail this.
  EXPECT_FALSE(CommandsOutsideConstructors("tools/x.cpp", "X::X() { MapCommand(1, f); }\n"
                                                          "BOOL X::OnInitDialog() { if (a) { b(); }\n return TRUE; }\n"
                                                          "void X::Other() { MapNotify(2, 3, g); }\n")
                   .size());
  // The counterpart: MapCommand comes after a nested block, so a scan that stopped at the first
  // '}' would miss it.
  EXPECT_EQ(CommandsOutsideConstructors("tools/x.cpp", "BOOL X::OnInitDialog() {\n  if (a) { b(); }\n"
                                                       "  MapCommand(ID_OK, [this] { OnOk(); });\n  return TRUE;\n}\n")
                .size(),
            1u);
}

TEST(Layers, EveryIncludeInTheTreeKeepsToItsLayer) {
  const fs::path root = QUORVA_SOURCE_DIR;
  size_t files = 0;
  // A new top-level folder needs its name here as well as in Layers(); without it its files are
  // not read at all. tests/ is not listed, so the direct disk access in this test is not judged.
  for (const char* top : {"main.cpp", "platform", "engine", "values", "cli", "sqlite", "app", "browse",
                                 "tools", "design", "resources"}) {
    // A missing name is skipped silently, which is why the files are counted and checked at the
    // end.
    if (!fs::exists(root / top)) continue;
    std::vector<fs::path> paths;
    if (fs::is_regular_file(root / top)) {
      paths.push_back(root / top);
    } else {
      for (const auto& e : fs::recursive_directory_iterator(root / top)) {
        const std::string ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) paths.push_back(e.path());
      }
    }
    for (const fs::path& path : paths) {
      // The rules compare prefixes written with '/', so the path is made relative to the root and
      // given that separator on any platform.
      const std::string file = path.lexically_relative(root).generic_string();
      // ASSERT ends the test at the first such file, leaving the rest unread; the complaints below
      // do not stop the walk, so one run lists them all.
      ASSERT_NE(LayerOf(file), nullptr) << file << " lies in no layer; add its folder to Layers()";
      std::ifstream in(path);
      // The {} is the end-of-stream iterator, and the extra parentheses keep the line from being
      // parsed as a function declaration.
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      for (const std::string& v : Violations(file, text)) ADD_FAILURE() << v;
      for (const std::string& v : CommandsOutsideConstructors(file, text)) ADD_FAILURE() << v;
      for (const std::string& v : DiskCallsOutsideTheSeam(file, text)) ADD_FAILURE() << v;
      ++files;
    }
  }
  // With a wrong root every folder is skipped and no rule can complain; without this check the
  // test would then pass having read nothing.
  EXPECT_GT(files, 50u) << "the tree was not found at " << root;
}

}  // namespace
