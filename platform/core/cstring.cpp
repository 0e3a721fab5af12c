/*
 * Converts CString's UTF-16 text to and from UTF-8, Latin-1 and host file names, and carries out
 * its formatting, searching and editing. Decode and Encode are the shared UTF-8 loops, built on
 * NextUtf8 and AppendUtf8; a callback decides what becomes of input that has no valid form, which
 * is where the strict, lenient and host-name conversions differ. The Latin-1 calls bypass them and
 * map unit by unit. Cutting and editing positions go through Clamp, so a value out of range
 * shortens the result instead of throwing.
 */
#include "platform/core/cstring.h"

#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/core/utf.h"

namespace platform {

// cp is not checked here: a surrogate would come out as three bytes, so Encode filters those
// first. U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// REQUIRES: *i < s.size(). A failure moves *i by one byte only, so the bytes after a broken lead
// are tried afresh: E2 41 gives one failure and then "A".
std::optional<char32_t> NextUtf8(std::string_view s, size_t* i) {
  const unsigned char c = static_cast<unsigned char>(s[*i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 1) {
    ++*i;
    return c;
  }
  if (len == 0 || *i + len > s.size()) {
    ++*i;
    return std::nullopt;
  }
  // The shift leaves the lead byte's payload bits. For E2 82 AC the mask is 0F, and v goes 2,
  // 0x82, 0x20AC.
  char32_t v = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[*i + k]);
    if ((cc >> 6) != 0x2) {
      ++*i;
      return std::nullopt;
    }
    v = (v << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 would decode to 0, below the least value for two bytes, and is refused. Refusing
  // surrogates also keeps host names reversible: ED B2 80 stays three kept bytes instead of
  // becoming U+DC80, the unit that stands for byte 80.
  if (v < kLeast[len] || v > 0x10FFFF || IsSurrogate(v)) {
    ++*i;
    return std::nullopt;
  }
  *i += len;
  return v;
}

}  // namespace platform

namespace {

// UTF-8 to UTF-16; a byte that begins no valid sequence becomes bad(byte).
template <class Bad>
std::u16string Decode(std::string_view s, Bad bad) {
  std::u16string out;
  // Enough for any input: a sequence never has more UTF-16 units than bytes, and a bad byte gives
  // one unit.
  out.reserve(s.size());
  // Most text (numbers, dates, names) is ASCII: widen it without decoding.
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  out.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i));
  while (i < s.size()) {
    // Saved first because NextUtf8 moves i even when it fails.
    const unsigned char first = static_cast<unsigned char>(s[i]);
    if (std::optional<char32_t> cp = platform::NextUtf8(s, &i)) {
      platform::AppendUtf16(out, *cp);
    } else {
      out += bad(first);
    }
  }
  return out;
}

// UTF-16 to UTF-8; a surrogate that is not half of a pair becomes lone(unit).
template <class Lone>
std::string Encode(const std::u16string& s, Lone lone) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = platform::NextCodePoint(s, &i);
    if (platform::IsSurrogate(cp)) {
      lone(out, static_cast<char16_t>(cp));
    } else {
      platform::AppendUtf8(out, cp);
    }
  }
  return out;
}

constexpr char16_t kEscapeBase = 0xDC00;  // byte b >= 0x80 is kept as U+DC00 + b

}  // namespace

CString CString::FromUtf8(std::string_view s) {
  return CString(Decode(s, [](unsigned char) { return u'\uFFFD'; }));
}

std::optional<CString> CString::FromUtf8Exact(std::string_view s) {
  bool bad = false;
  std::u16string out = Decode(s, [&bad](unsigned char) {
    bad = true;
    return u'\uFFFD';
  });
  if (bad) return std::nullopt;
  return CString(std::move(out));
}

CString CString::FromHostName(std::string_view bytes) {
  // b is at least 0x80 here, since an ASCII byte always decodes, so the units made are U+DC80 to
  // U+DCFF, the range IsHostByte tests.
  return CString(Decode(bytes, [](unsigned char b) { return static_cast<char16_t>(kEscapeBase + b); }));
}

CString CString::FromLatin1(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return CString(std::move(out));
}

std::string CString::ToUtf8() const {
  return Encode(m_str, [](std::string& out, char16_t) { platform::AppendUtf8(out, 0xFFFD); });
}

std::string CString::ToHostName() const {
  return Encode(m_str, [](std::string& out, char16_t unit) {
    // Other lone surrogates stand for no byte and cannot be given back.
    if (IsHostByte(unit)) {
      out += static_cast<char>(unit - kEscapeBase);
    } else {
      platform::AppendUtf8(out, 0xFFFD);
    }
  });
}

std::string CString::ToLatin1() const {
  std::string out(m_str.size(), '\0');
  // Lossy above U+00FF: U+20AC becomes the byte AC.
  for (size_t i = 0; i < m_str.size(); ++i) out[i] = static_cast<char>(m_str[i] & 0xFF);
  return out;
}

CString CString::FormatV(const char* fmt, va_list args) {
  char small[256];
  va_list copy;
  // The first vsnprintf uses up its argument list, and a long text needs a second pass over args.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return CString();
  // n leaves out the terminating zero, so 255 bytes still fit in small and 256 take the second
  // pass.
  if (static_cast<size_t>(n) < sizeof small) return FromUtf8(std::string_view(small, static_cast<size_t>(n)));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return FromUtf8(std::string_view(big.data(), static_cast<size_t>(n)));
}

CString CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  CString s = FormatV(fmt, args);
  va_end(args);
  return s;
}

// The sign is tested before the cast, which would turn -1 into a huge size.
static size_t Clamp(int v, size_t hi) {
  return v < 0 ? 0 : (static_cast<size_t>(v) > hi ? hi : static_cast<size_t>(v));
}

CString CString::Left(int n) const { return CString(m_str.substr(0, Clamp(n, m_str.size()))); }
CString CString::Right(int n) const {
  size_t k = Clamp(n, m_str.size());
  return CString(m_str.substr(m_str.size() - k));
}
CString CString::Mid(int first) const { return CString(m_str.substr(Clamp(first, m_str.size()))); }
CString CString::Mid(int first, int count) const {
  size_t f = Clamp(first, m_str.size());
  // count is limited to what is left after f: Mid(3, 9) of "abcde" gives "de".
  return CString(m_str.substr(f, Clamp(count, m_str.size() - f)));
}

int CString::Find(char16_t ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) > m_str.size()) return -1;
  size_t p = m_str.find(ch, static_cast<size_t>(start));
  return p == std::u16string::npos ? -1 : static_cast<int>(p);
}
int CString::Find(const CString& sub, int start) const {
  // A start equal to the length is allowed, and an empty sub is found there; beyond it the answer
  // is -1, not a clamped search.
  if (start < 0 || static_cast<size_t>(start) > m_str.size()) return -1;
  size_t p = m_str.find(sub.m_str, static_cast<size_t>(start));
  return p == std::u16string::npos ? -1 : static_cast<int>(p);
}
int CString::ReverseFind(char16_t ch) const {
  size_t p = m_str.rfind(ch);
  return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

// Matches are taken from the left without overlap, and inserted text is not searched again:
// replacing "aa" by "b" in "aaa" gives "ba" and returns 1.
int CString::Replace(const CString& from, const CString& to) {
  // An empty from would match at pos without moving it, and the loop would never end.
  if (from.IsEmpty()) return 0;
  std::u16string out;
  int count = 0;
  size_t pos = 0;
  for (;;) {
    size_t p = m_str.find(from.m_str, pos);
    if (p == std::u16string::npos) break;
    out.append(m_str, pos, p - pos);
    out += to.m_str;
    pos = p + from.m_str.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(m_str, pos, std::u16string::npos);
  m_str = std::move(out);
  return count;
}

int CString::Remove(char16_t ch) {
  size_t before = m_str.size();
  std::erase(m_str, ch);
  return static_cast<int>(before - m_str.size());
}

// A negative index inserts at the front, one past the end appends.
int CString::Insert(int index, const CString& s) {
  m_str.insert(Clamp(index, m_str.size()), s.m_str);
  return GetLength();
}

int CString::Delete(int index, int count) {
  size_t i = Clamp(index, m_str.size());
  m_str.erase(i, Clamp(count, m_str.size() - i));
  return GetLength();
}

static bool IsSpace16(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsSpace16(m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && IsSpace16(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::MakeUpper() {
  // Mapped one unit at a time, so the length never changes.
  for (auto& c : m_str) c = static_cast<char16_t>(std::towupper(c));
  return *this;
}

CString& CString::MakeLower() {
  for (auto& c : m_str) c = static_cast<char16_t>(std::towlower(c));
  return *this;
}

// Orders by the lowered units, which can differ from Compare: "A" comes after "_" here, but before
// it there.
int CString::CompareNoCase(const CString& o) const {
  CString a(*this), b(o);
  return a.MakeLower().Compare(b.MakeLower());
}
