/*
 * Keeps registry keys and values in a tree, reads and writes that tree as registry text, and
 * serves the device's Reg calls on top of it. A Reg call looks its handle up in one process-wide
 * table, joins or takes the key path found there and passes the work to the registry stored with
 * the handle. FileRegistry loads its file at the first use. A change is made on a copy of the
 * tree, the copy is saved, and only then does it replace the tree in memory, so a failed save
 * leaves memory as it was.
 */
#include "platform/core/registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/core/handle_table.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
// Far beyond anything this program writes; a bigger file is not ours.
constexpr uint64_t kMaxFileSize = 1 << 20;

// ASCII is folded without the locale. Surrogates are halves of a character and stay as they are;
// towlower handles the rest by the current locale.
char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// The file holds one value a line, so a line break inside a name or a text would split its entry.
bool HasControl(const std::u16string& s) {
  for (char16_t c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A key path the tree can hold and write back: no empty parts, no control characters.
bool ValidKeyPath(const std::u16string& key) {
  // The empty path is the root key itself.
  if (key.empty()) return true;
  if (HasControl(key) || key.front() == u'\\' || key.back() == u'\\') return false;
  return key.find(u"\\\\") == std::u16string::npos;
}

// A null or empty sub means base itself. "A" and "B\C" give "A\B\C"; "A" and "\B" give a double
// backslash, which ValidKeyPath refuses.
std::optional<std::u16string> JoinKey(const std::u16string& base, LPCWSTR sub) {
  std::u16string s = sub ? std::u16string(sub) : std::u16string();
  std::u16string full = base.empty() ? s : (s.empty() ? base : base + u'\\' + s);
  if (!ValidKeyPath(full)) return std::nullopt;
  return full;
}

std::string Utf8(const std::u16string& s) { return CString(s).ToUtf8(); }
std::u16string Utf16(std::string_view s) { return CString::FromUtf8(s).str(); }

// The text of a REG_SZ when its bytes are exactly UTF-16 text, printable,
// followed by one zero; otherwise it is written as hex(1).
std::optional<std::u16string> PlainString(const RegValue& v) {
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  // Stops before the last two bytes, which are tested as the terminator below. For 41 00 00 00 the
  // loop reads only "A".
  for (size_t i = 0; i + 2 < v.data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    // A zero inside the text sends the value to the hex form, which keeps its bytes exactly.
    if (c == 0) return std::nullopt;
    text += c;
  }
  if (v.data[v.data.size() - 2] != 0 || v.data.back() != 0 || HasControl(text)) return std::nullopt;
  if (Utf16(Utf8(text)) != text) return std::nullopt;  // a lone surrogate would not survive the file
  return text;
}

// Works on UTF-8 bytes: those of a non-ASCII character are all above 0x7F, so none is mistaken for
// a backslash or a quote. QuotedRest undoes it.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string HexList(const std::vector<BYTE>& data) {
  std::string out;
  // Room for a comma, two digits and the terminating zero.
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", data[i]);
    out += buf;
  }
  return out;
}

// Reads the text form of one line at a time, with the cursor at pos.
class Parser {
 public:
  // Holds a view only: the line must outlive the parser.
  explicit Parser(std::string_view line) : m_s(line) {}

  bool AtEnd() const { return m_pos >= m_s.size(); }
  // Moves the cursor only on a match, so a caller can try one form after another.
  bool Eat(char c) {
    if (m_pos < m_s.size() && m_s[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  bool EatWord(std::string_view w) {
    if (m_s.substr(m_pos, w.size()) != w) return false;
    m_pos += w.size();
    return true;
  }
  // After the opening quote; through the closing one.
  std::optional<std::string> QuotedRest() {
    std::string out;
    while (m_pos < m_s.size()) {
      char c = m_s[m_pos++];
      if (c == '"') return out;
      if (c == '\\') {
        if (m_pos >= m_s.size()) return std::nullopt;
        c = m_s[m_pos++];
        // Only the two escapes that Quote writes are accepted.
        if (c != '\\' && c != '"') return std::nullopt;
      }
      out += c;
    }
    // The closing quote is missing.
    return std::nullopt;
  }
  // 1 to maxDigits hex digits.
  std::optional<std::uint32_t> Hex(size_t maxDigits) {
    // At most 8 digits are asked for, which just fit 32 bits. Digits beyond maxDigits are left for
    // the caller: in "abc" with a limit of 2, "c" remains and fails the caller's next test.
    size_t start = m_pos;
    std::uint32_t v = 0;
    while (m_pos < m_s.size() && m_pos - start < maxDigits && std::isxdigit(static_cast<unsigned char>(m_s[m_pos]))) {
      char c = m_s[m_pos++];
      // "| 0x20" puts a letter in lower case: "1F" gives 1, then 1 * 16 + 15 = 31.
      v = v * 16 +
          static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (m_pos == start) return std::nullopt;
    return v;
  }
  void SkipBlanks() {
    while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t')) ++m_pos;
  }

 private:
  std::string_view m_s;
  size_t m_pos = 0;
};

// "aa,bb,cc" to the end of the line (continuations already joined).
std::optional<std::vector<BYTE>> ParseHexList(Parser& p) {
  std::vector<BYTE> out;
  p.SkipBlanks();
  // An empty list is a value of zero bytes, not an error.
  if (p.AtEnd()) return out;
  do {
    p.SkipBlanks();
    std::optional<std::uint32_t> b = p.Hex(2);
    // Also refuses a comma with nothing after it.
    if (!b) return std::nullopt;
    out.push_back(static_cast<BYTE>(*b));
    p.SkipBlanks();
  } while (p.Eat(','));
  if (!p.AtEnd()) return std::nullopt;
  return out;
}

// The value part after '='. nullopt when malformed; a deletion ("-") gives a
// value of type ~0 that the caller drops.
std::optional<RegValue> ParseData(Parser& p) {
  RegValue v;
  if (p.Eat('-')) {
    v.type = ~DWORD{0};
  } else if (p.Eat('"')) {
    std::optional<std::string> text = p.QuotedRest();
    if (!text) return std::nullopt;
    v.type = REG_SZ;
    // Stores UTF-16 with the low byte first and adds the terminating zero that PlainString took
    // off: "A" becomes 41 00 00 00.
    for (char16_t c : Utf16(*text) + u'\0') {
      v.data.push_back(static_cast<BYTE>(c & 0xFF));
      v.data.push_back(static_cast<BYTE>(c >> 8));
    }
  } else if (p.EatWord("dword:")) {
    std::optional<std::uint32_t> d = p.Hex(8);
    if (!d) return std::nullopt;
    v.type = REG_DWORD;
    v.data.resize(4);
    std::memcpy(v.data.data(), &*d, 4);  // the device keeps DWORDs in its own byte order
  } else if (p.EatWord("hex")) {
    v.type = REG_BINARY;
    if (p.Eat('(')) {
      std::optional<std::uint32_t> t = p.Hex(8);
      if (!t || !p.Eat(')')) return std::nullopt;
      // The number in parentheses replaces REG_BINARY, so "hex(1):" carries a REG_SZ as raw bytes.
      v.type = *t;
    }
    if (!p.Eat(':')) return std::nullopt;
    std::optional<std::vector<BYTE>> bytes = ParseHexList(p);
    if (!bytes) return std::nullopt;
    v.data = std::move(*bytes);
    // ParseHexList has already checked that nothing follows.
    return v;
  } else {
    return std::nullopt;
  }
  p.SkipBlanks();
  if (!p.AtEnd()) return std::nullopt;
  return v;
}

}  // namespace

// Orders names without regard to case, a name before any longer one that starts with it: "AB"
// comes before "abc" because 2 < 3. Two names are the same when neither is less than the other.
bool RegNameLess::operator()(const std::u16string& a, const std::u16string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Adds missing parents first: "A\B\C" asks for "A\B", which asks for "A". The result speaks of key
// alone; a parent that was there already is no failure. The form of the path is not checked here;
// JoinKey and FromText do that beforehand.
bool RegistryTree::AddKey(const std::u16string& key) {
  if (key.empty() || HasKey(key)) return false;
  size_t slash = key.rfind(u'\\');
  if (slash != std::u16string::npos) AddKey(key.substr(0, slash));
  m_keys.emplace(key, Values{});
  return true;
}

// The pointer leads into the tree, so the GetValue methods copy the value out. A missing key and a
// missing value both give nullptr.
const RegValue* RegistryTree::Find(const std::u16string& key, const std::u16string& name) const {
  auto k = m_keys.find(key);
  if (k == m_keys.end()) return nullptr;
  auto v = k->second.find(name);
  return v == k->second.end() ? nullptr : &v->second;
}

// Creates the key's entry when there is none, but not its parents, so callers make sure the key
// exists first. The root gets its entry this way, because AddKey refuses an empty path.
void RegistryTree::Set(const std::u16string& key, const std::u16string& name, RegValue value) {
  m_keys[key][name] = std::move(value);
}

// Writes what FromText reads back. Each value takes the first form that keeps it whole: quoted
// text, dword, hex, or hex with its type number.
std::string RegistryTree::ToText() const {
  std::string out = std::string(kHeader) + "\n\n";
  for (const auto& [key, values] : m_keys) {
    // Only an empty root is left out; any other key without values needs its section, or it would
    // be gone after the next load.
    if (key.empty() && values.empty()) continue;
    out.append("[").append(kRoot);
    if (!key.empty()) out.append("\\").append(Utf8(key));
    out.append("]\n");
    for (const auto& [name, v] : values) {
      out += name.empty() ? std::string("@") : Quote(Utf8(name));
      out += '=';
      if (std::optional<std::u16string> text = PlainString(v)) {
        // Any other REG_SZ, such as one without its final zero, falls through to "hex(1):".
        out += Quote(Utf8(*text));
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
      } else if (v.type == REG_BINARY) {
        out += "hex:" + HexList(v.data);
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf + HexList(v.data);
      }
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

std::optional<RegistryTree> RegistryTree::FromText(std::string_view text) {
  // A UTF-8 byte order mark may come before the header.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  RegistryTree tree;
  bool sawHeader = false;
  bool inSection = false;             // a section has begun
  std::optional<std::u16string> key;  // the current key, or none while skipping a section
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    // A copy, because continuation lines are appended to it.
    std::string line(text.substr(pos, end - pos));
    // May pass the end of the text by one; both later uses compare pos with the size first.
    pos = end + 1;
    // A hex list may go on over lines that end in a backslash.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\\')) {
      // One loop handles both endings: for a backslash and a carriage return it drops the return,
      // then sees the backslash and joins the next line, whose own end is then tested the same
      // way.
      bool more = line.back() == '\\';
      line.pop_back();
      if (!more) continue;
      // The last line promises a continuation that is not there.
      if (pos >= text.size()) return std::nullopt;
      end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view next = text.substr(pos, end - pos);
      // find_first_not_of gives npos for a blank line; std::min turns that into removing the whole
      // line.
      next.remove_prefix(std::min(next.find_first_not_of(" \t"), next.size()));
      line += next;
      pos = end + 1;
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    std::string_view l = std::string_view(line).substr(first);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);

    // The first line that is neither blank nor a comment must be the header.
    if (!sawHeader) {
      if (l != kHeader) return std::nullopt;
      sawHeader = true;
      continue;
    }
    if (l.front() == '[') {
      // A lone "[" fails here too, so the length below is at least 2.
      if (l.back() != ']') return std::nullopt;
      std::string_view path = l.substr(1, l.size() - 2);
      inSection = true;
      // Until a section of our root is accepted, values are still parsed but not stored.
      key.reset();
      if (!path.empty() && path.front() == '-') continue;  // a deletion: nothing of ours to keep
      size_t slash = path.find('\\');
      // Without a backslash slash is npos, and substr takes the whole path.
      std::u16string root = Utf16(path.substr(0, slash));
      if (RegNameLess()(root, Utf16(kRoot)) || RegNameLess()(Utf16(kRoot), root)) continue;  // another root
      std::u16string k = slash == std::string_view::npos ? u"" : Utf16(path.substr(slash + 1));
      if (!ValidKeyPath(k)) return std::nullopt;
      // Adds nothing for the root or a repeated section; values of a repeated section join the
      // earlier ones, and the later of two equal names wins.
      tree.AddKey(k);
      key = k;
      continue;
    }
    if (!inSection) return std::nullopt;
    Parser p(l);
    std::u16string name;
    if (!p.Eat('@')) {
      if (!p.Eat('"')) return std::nullopt;
      std::optional<std::string> n = p.QuotedRest();
      if (!n) return std::nullopt;
      name = Utf16(*n);
    }
    p.SkipBlanks();
    if (!p.Eat('=')) return std::nullopt;
    p.SkipBlanks();
    std::optional<RegValue> v = ParseData(p);
    // One malformed value refuses the whole file, even in a section that is being skipped.
    if (!v) return std::nullopt;
    if (key && v->type != ~DWORD{0}) tree.Set(*key, name, std::move(*v));
  }
  // An empty file ends here, so FileRegistry treats it as unreadable and not as new.
  if (!sawHeader) return std::nullopt;
  return tree;
}

// ---- Registry ----

LONG MemoryRegistry::CreateKey(const std::u16string& key, bool* created) {
  bool added = m_tree.AddKey(key);
  // An existing key is a success as well; only created tells the difference.
  if (created) *created = added;
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::GetValue(const std::u16string& key, const std::u16string& name, RegValue* value) {
  const RegValue* v = m_tree.Find(key, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  *value = *v;
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::SetValue(const std::u16string& key, const std::u16string& name, const RegValue& value) {
  // The root is accepted without an entry of its own; Set makes one.
  if (!m_tree.HasKey(key) && !key.empty()) return ERROR_FILE_NOT_FOUND;
  m_tree.Set(key, name, value);
  return ERROR_SUCCESS;
}

// ---- FileRegistry ----

std::string FileRegistry::DefaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored. With HOME as "/home/u" the base is "/home/u/.config";
  // without HOME it is "./.config", below the current folder.
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/quorva/registry.reg";
}

RegistryTree& FileRegistry::Tree() {
  if (m_tree) return *m_tree;
  // Set before the file is read: after any failure the tree is empty and the file is not read a
  // second time.
  m_tree.emplace();
  int err = 0;
  std::unique_ptr<FileHandle> file = m_fs->Open(m_path, OpenMode::kRead, &err);
  if (!file) {
    // A missing file is the normal first start. Any other error marks a file that Save must move
    // aside before writing.
    m_corrupt = err != ENOENT;
    return *m_tree;
  }
  uint64_t size = 0;
  std::string text;
  // The size is checked before memory is taken for it.
  bool ok = file->Size(&size) == 0 && size <= kMaxFileSize;
  if (ok) {
    text.resize(static_cast<size_t>(size));
    size_t got = 0;
    ok = file->ReadAt(text.data(), text.size(), 0, &got) == 0 && got == text.size();
  }
  std::optional<RegistryTree> parsed = ok ? RegistryTree::FromText(text) : std::nullopt;
  if (parsed) {
    *m_tree = std::move(*parsed);
  } else {
    m_corrupt = true;
  }
  return *m_tree;
}

// Writes the tree it is given, not m_tree; callers replace m_tree only after success. The text
// goes to a temporary file that is then renamed over the old one, so the path never names a
// half-written file.
LONG FileRegistry::Save(const RegistryTree& tree) {
  size_t slash = m_path.rfind('/');
  // A bare file name has no folder to create, and for "/name" the folder is the root.
  if (slash != std::string::npos && slash > 0) {
    if (int err = CreateDirs(*m_fs, m_path.substr(0, slash))) return static_cast<LONG>(ErrorFromErrno(err));
  }
  if (m_corrupt) {
    // Keep what we could not read rather than write over it.
    int err = m_fs->Rename(m_path, m_path + ".corrupt");
    // If the old file cannot be moved aside, the save stops before anything is written.
    if (err && err != ENOENT) return static_cast<LONG>(ErrorFromErrno(err));
    // Cleared so that the next save does not move the new file aside.
    m_corrupt = false;
  }
  // In the same folder, so the rename stays within one file system; the process id keeps two
  // running programs off each other's temporary file.
  std::string tmp = m_path + "." + std::to_string(::getpid()) + ".tmp";
  int err = 0;
  std::unique_ptr<FileHandle> file = m_fs->Open(tmp, OpenMode::kCreateReadWrite, &err);
  if (!file) return static_cast<LONG>(ErrorFromErrno(err));
  std::string text = tree.ToText();
  err = file->WriteAt(text.data(), text.size(), 0);
  // Flushed before the rename, or a crash could leave the new name on incomplete contents.
  if (!err) err = file->Sync();
  file.reset();
  if (!err) err = m_fs->Rename(tmp, m_path);
  if (err) {
    m_fs->Remove(tmp);
    return static_cast<LONG>(ErrorFromErrno(err));
  }
  m_fs->SyncFolderOf(m_path);  // the rename is done; a failed folder flush only weakens durability
  return ERROR_SUCCESS;
}

bool FileRegistry::KeyExists(const std::u16string& key) { return key.empty() || Tree().HasKey(key); }

LONG FileRegistry::CreateKey(const std::u16string& key, bool* created) {
  // Set first, so that it is also false when the save fails.
  if (created) *created = false;
  if (KeyExists(key)) return ERROR_SUCCESS;
  RegistryTree next = Tree();
  next.AddKey(key);
  // On an error next is dropped and m_tree stays as it was.
  if (LONG err = Save(next)) return err;
  m_tree = std::move(next);
  if (created) *created = true;
  return ERROR_SUCCESS;
}

LONG FileRegistry::GetValue(const std::u16string& key, const std::u16string& name, RegValue* value) {
  const RegValue* v = Tree().Find(key, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  *value = *v;
  return ERROR_SUCCESS;
}

// Every call writes the whole file, even when the value is unchanged.
LONG FileRegistry::SetValue(const std::u16string& key, const std::u16string& name, const RegValue& value) {
  if (!KeyExists(key)) return ERROR_FILE_NOT_FOUND;
  RegistryTree next = Tree();
  next.Set(key, name, value);
  if (LONG err = Save(next)) return err;
  m_tree = std::move(next);
  return ERROR_SUCCESS;
}

}  // namespace platform

// ---- The registry calls ----

namespace {

// What a handle stands for. The registry is the one found when the key was opened, so it must
// outlive the handle. The path is complete from the root, and access is tested when values are
// read or set.
struct OpenKey {
  platform::Registry* registry;
  std::u16string path;
  REGSAM access;
};

class KeyTable {
 public:
  // The first handle is 0x101, one above the table's start.
  HKEY Add(OpenKey key) { return reinterpret_cast<HKEY>(m_open.Add(std::move(key))); }
  // The predefined root, or an open key; nullopt for anything else.
  std::optional<OpenKey> Get(HKEY h) {
    // Needs no table entry: it leads to whichever registry is current at the time of the call.
    if (h == HKEY_CURRENT_USER) return OpenKey{&platform::Registry::Current(), u"", KEY_ALL_ACCESS};
    OpenKey* key = m_open.Get(reinterpret_cast<std::uintptr_t>(h));
    if (!key) return std::nullopt;
    // A copy, because the table's pointer is good only until the handle is closed.
    return *key;
  }
  bool Remove(HKEY h) { return m_open.Remove(reinterpret_cast<std::uintptr_t>(h)); }

 private:
  // Starts far below the predefined roots' values, which it can never reach.
  platform::HandleTable<OpenKey> m_open{0x100};
};

KeyTable& Keys() {
  static KeyTable table;
  return table;
}

}  // namespace

// A null or empty subKey opens a second handle to the same key, to be closed separately. On
// failure result is left untouched.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::optional<OpenKey> base = Keys().Get(hKey);
  if (!base) return ERROR_INVALID_HANDLE;
  std::optional<std::u16string> path = platform::JoinKey(base->path, subKey);
  if (!path) return ERROR_INVALID_NAME;
  if (!base->registry->KeyExists(*path)) return ERROR_FILE_NOT_FOUND;
  *result = Keys().Add(OpenKey{base->registry, *path, access});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/, DWORD /*options*/,
                     REGSAM access, LPSECURITY_ATTRIBUTES /*security*/, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::optional<OpenKey> base = Keys().Get(hKey);
  if (!base) return ERROR_INVALID_HANDLE;
  std::optional<std::u16string> path = platform::JoinKey(base->path, subKey);
  if (!path) return ERROR_INVALID_NAME;
  bool created = false;
  // Creates missing parents as well, and also succeeds for a key that exists.
  if (LONG err = base->registry->CreateKey(*path, &created)) return err;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = Keys().Add(OpenKey{base->registry, *path, access});
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::optional<OpenKey> key = Keys().Get(hKey);
  if (!key) return ERROR_INVALID_HANDLE;
  if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // A buffer without its size cannot be checked; a null data asks only for the type and size.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  platform::RegValue v;
  if (LONG err = key->registry->GetValue(key->path, name ? name : u"", &v)) return err;
  if (type) *type = v.type;
  DWORD size = static_cast<DWORD>(v.data.size());
  LONG rc = ERROR_SUCCESS;
  if (data) {
    // Nothing is copied when the buffer is too small, but the size needed is still reported: for
    // the 4 bytes of "A", a buffer of 2 gives ERROR_MORE_DATA and 4.
    if (*dataSize < size) {
      rc = ERROR_MORE_DATA;
    } else if (size) {
      std::memcpy(data, v.data.data(), size);
    }
  }
  if (dataSize) *dataSize = size;
  return rc;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD dataSize) {
  std::optional<OpenKey> key = Keys().Get(hKey);
  if (!key) return ERROR_INVALID_HANDLE;
  if (!(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data is allowed for a value of zero bytes. A REG_DWORD must be exactly 4 bytes.
  if ((!data && dataSize) || (type == REG_DWORD && dataSize != 4)) return ERROR_INVALID_PARAMETER;
  std::u16string n = name ? name : u"";
  // Names are written on a single line of the file, so control characters are refused here as they
  // are in key paths.
  for (char16_t c : n) {
    if (c < 0x20 || c == 0x7F) return ERROR_INVALID_PARAMETER;
  }
  platform::RegValue v{type, std::vector<BYTE>(data, data + dataSize)};
  return key->registry->SetValue(key->path, n, v);
}

LONG RegCloseKey(HKEY hKey) {
  // The predefined root is not in the table and stays usable after any number of closes.
  if (hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  // Handle numbers are not used again, so closing a key twice gives an error and cannot close
  // another key.
  return Keys().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
