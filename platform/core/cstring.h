// CString: the device's text type. UTF-16 code units inside, so every length
// and index the screens and the file formats count is in code units.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/types.h"

class CString {
 public:
  CString() = default;
  CString(const char16_t* s) : m_str(s ? s : u"") {}  // NOLINT: implicit like the device's
  CString(std::u16string s) : m_str(std::move(s)) {}  // NOLINT
  CString(std::u16string_view s) : m_str(s) {}        // NOLINT
  CString(char16_t ch, int count = 1) : m_str(count > 0 ? count : 0, ch) {}

  // Text from the outside world (terminal, settings); a byte that is not
  // part of valid UTF-8 becomes U+FFFD.
  static CString FromUtf8(std::string_view utf8);
  // nullopt unless utf8 is valid UTF-8 throughout (values given to the CLI).
  static std::optional<CString> FromUtf8Exact(std::string_view utf8);
  // A host file or folder name, which is bytes: UTF-8 where it is valid, and
  // each other byte b as the lone surrogate U+DC00 + b, so ToHostName gives
  // the very bytes back. The screens show such a unit as "?".
  static CString FromHostName(std::string_view bytes);
  // The unit FromHostName keeps a byte that is not UTF-8 in.
  static bool IsHostByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
  // Each byte becomes the code point of the same value (the 8-bit scheme).
  static CString FromLatin1(std::string_view bytes);
  // printf-style; the format is ASCII, "%s" arguments are UTF-8.
  static CString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static CString FormatV(const char* fmt, va_list args);

  // A lone surrogate becomes U+FFFD.
  std::string ToUtf8() const;
  // The host name FromHostName read, for every path handed to the host.
  std::string ToHostName() const;
  // The low 8 bits of each code unit (how the database files store text).
  std::string ToLatin1() const;

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  char16_t GetAt(int i) const { return m_str.at(static_cast<size_t>(i)); }
  void SetAt(int i, char16_t ch) { m_str.at(static_cast<size_t>(i)) = ch; }
  char16_t operator[](int i) const { return GetAt(i); }
  const char16_t* GetString() const { return m_str.c_str(); }
  operator const char16_t*() const { return m_str.c_str(); }  // NOLINT
  const std::u16string& str() const { return m_str; }

  CString Left(int n) const;
  CString Right(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;

  // -1 when absent.
  int Find(char16_t ch, int start = 0) const;
  int Find(const CString& sub, int start = 0) const;
  int ReverseFind(char16_t ch) const;

  int Replace(const CString& from, const CString& to);
  int Remove(char16_t ch);
  int Insert(int index, const CString& s);
  int Delete(int index, int count = 1);

  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& MakeUpper();
  CString& MakeLower();

  int Compare(const CString& o) const { return m_str.compare(o.m_str) < 0 ? -1 : (m_str == o.m_str ? 0 : 1); }
  int CompareNoCase(const CString& o) const;

  CString& operator+=(const CString& o) {
    m_str += o.m_str;
    return *this;
  }
  CString& operator+=(char16_t ch) {
    m_str += ch;
    return *this;
  }
  friend CString operator+(CString a, const CString& b) {
    a += b;
    return a;
  }
  friend CString operator+(CString a, char16_t b) {
    a += b;
    return a;
  }
  friend CString operator+(const char16_t* a, const CString& b) { return CString(a) + b; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

 private:
  std::u16string m_str;
};

// For test failure messages.
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const CString& s) { return os << '"' << s.ToUtf8() << '"'; }
