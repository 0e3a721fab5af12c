// The registry: HKEY_CURRENT_USER only, behind the Registry seam, a swappable
// service (see platform/core/service.h). The program's start installs a
// FileRegistry (registry.reg under the XDG config folder); tests install a
// MemoryRegistry, their own subclass that fails chosen calls, or a
// FileRegistry on a fault-injecting file system, with ScopedRegistry.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/filesystem.h"
#include "platform/core/service.h"
#include "platform/core/system.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t{0x80000001}))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below hKey (HKEY_CURRENT_USER or an open key); an
// empty or null subKey opens hKey itself again. *result must be closed with
// RegCloseKey. ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens the key, creating it and any missing parents first. *disposition
// (optional) tells which of the two happened.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Needs KEY_QUERY_VALUE. type and data are optional; with data, *dataSize is
// the buffer's size in bytes and receives the value's size; a buffer too small
// gives ERROR_MORE_DATA. ERROR_FILE_NOT_FOUND when there is no such value.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Needs KEY_SET_VALUE. A REG_DWORD takes exactly 4 bytes; a REG_SZ is UTF-16
// (its terminating zero optional). The value is lasting when this returns
// ERROR_SUCCESS.
LONG RegSetValueExW(HKEY hKey, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegCloseKey(HKEY hKey);

namespace platform {

struct RegValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// Key paths and value names compare without regard to case, as the device's do.
struct RegNameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

// The keys and values of HKEY_CURRENT_USER, and their text form, the registry
// export format:
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Microsoft\DBPref]
//   "DV101"=dword:00000001
class RegistryTree {
 public:
  using Values = std::map<std::u16string, RegValue, RegNameLess>;

  bool HasKey(const std::u16string& key) const { return m_keys.count(key) > 0; }
  // Adds key and its missing parents; false when it was there already.
  bool AddKey(const std::u16string& key);
  const RegValue* Find(const std::u16string& key, const std::u16string& name) const;
  // REQUIRES: HasKey(key).
  void Set(const std::u16string& key, const std::u16string& name, RegValue value);

  std::string ToText() const;
  // nullopt when text is not a registry export in a form this tree writes.
  // Keys under other roots than HKEY_CURRENT_USER are skipped.
  static std::optional<RegistryTree> FromText(std::string_view text);

  friend bool operator==(const RegistryTree&, const RegistryTree&) = default;

 private:
  std::map<std::u16string, Values, RegNameLess> m_keys;
};

// Where HKEY_CURRENT_USER lives. Key paths are relative to it, parts separated
// by backslashes, without a leading or trailing one ("" is the root). Results
// are the error codes of the registry calls.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual bool KeyExists(const std::u16string& key) = 0;
  virtual LONG CreateKey(const std::u16string& key, bool* created) = 0;
  virtual LONG GetValue(const std::u16string& key, const std::u16string& name, RegValue* value) = 0;
  virtual LONG SetValue(const std::u16string& key, const std::u16string& name, const RegValue& value) = 0;

  // REQUIRES: a ScopedRegistry is alive (the program's start or the test made one).
  static Registry& Current() { return ServiceSlot<Registry>::Current("registry"); }
};

// Nothing lasting: for tests, and the base of test registries that fail on purpose.
class MemoryRegistry : public Registry {
 public:
  bool KeyExists(const std::u16string& key) override { return m_tree.HasKey(key); }
  LONG CreateKey(const std::u16string& key, bool* created) override;
  LONG GetValue(const std::u16string& key, const std::u16string& name, RegValue* value) override;
  LONG SetValue(const std::u16string& key, const std::u16string& name, const RegValue& value) override;

  const RegistryTree& tree() const { return m_tree; }

 protected:
  RegistryTree m_tree;
};

// Kept in one text file, read on first use and rewritten whole on every
// change: a temporary file beside it, flushed, then renamed over it, so a
// crash leaves either the old or the new file. A file that cannot be read or
// parsed counts as empty; before it is first overwritten it is kept as
// "<path>.corrupt". Every read and write goes through fs, which must outlive
// this object.
class FileRegistry : public Registry {
 public:
  FileRegistry(std::string path, FileSystem& fs) : m_path(std::move(path)), m_fs(&fs) {}

  // $XDG_CONFIG_HOME/quorva/registry.reg, or ~/.config/quorva/registry.reg.
  static std::string DefaultPath();

  bool KeyExists(const std::u16string& key) override;
  LONG CreateKey(const std::u16string& key, bool* created) override;
  LONG GetValue(const std::u16string& key, const std::u16string& name, RegValue* value) override;
  LONG SetValue(const std::u16string& key, const std::u16string& name, const RegValue& value) override;

  const std::string& path() const { return m_path; }

 private:
  RegistryTree& Tree();
  // Writes tree over the file; an error code, the file unchanged, on failure.
  LONG Save(const RegistryTree& tree);

  std::string m_path;
  FileSystem* m_fs;
  std::optional<RegistryTree> m_tree;
  bool m_corrupt = false;
};

// Installs a registry for the lifetime of this object.
using ScopedRegistry = ScopedService<Registry>;

}  // namespace platform
