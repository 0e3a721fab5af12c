#include "engine/search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_types.h"
#include "platform/core/byte_scan.h"

namespace {

// One letter case for both texts. Every character a database can hold
// (U+0000 to U+00FF) is folded here, whatever the locale, and inline, since a
// search folds every character of every field it reads.
char16_t Fold(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  // The capitals from 0xC0 to 0xDE lie 32 below their small letters; 0xD7, the multiplication
  // sign, sits among them but has no case.
  if (c <= 0xFF) return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<char16_t>(c + 32) : c;
  return static_cast<char16_t>(std::towlower(c));
}

// Folds one character to one, so a position found in the folded text holds in the original too.
void FoldInto(std::u16string_view from, std::u16string& to) {
  to.resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) to[i] = Fold(from[i]);
}

std::u16string_view::size_type Find(std::u16string_view value, std::u16string_view pattern, size_t start) {
  return value.find(pattern, start);
}

// As find: a plain loop over a short value (most are: numbers, dates,
// names), where a call of memchr and memcmp for each candidate costs more
// than the comparing; memchr and memcmp over a long one.
std::string_view::size_type Find(std::string_view value, std::string_view pattern, size_t start) {
  if (pattern.empty() || pattern.size() > value.size()) return pattern.empty() ? start : std::string_view::npos;
  if (value.size() < 64) {
    const char first = pattern[0];
    for (size_t i = start; i + pattern.size() <= value.size(); ++i) {
      if (value[i] != first) continue;
      size_t k = 1;
      while (k < pattern.size() && value[i + k] == pattern[k]) ++k;
      if (k == pattern.size()) return i;
    }
    return std::string_view::npos;
  }
  const char* p = value.data() + start;
  const char* const last = value.data() + (value.size() - pattern.size());
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, pattern[0], static_cast<size_t>(last - p) + 1));
    if (!p) break;
    if (std::memcmp(p + 1, pattern.data() + 1, pattern.size() - 1) == 0) return static_cast<size_t>(p - value.data());
    ++p;
  }
  return std::string_view::npos;
}

// The matcher on texts already in the case they are compared in: UTF-16, or
// one byte a character for texts of U+0000 to U+00FF only.
template <typename Char>
bool Match(std::basic_string_view<Char> value, std::basic_string_view<Char> pattern, bool beginWith, bool wholeWord,
           int& matchPos) {
  const size_t start = matchPos < 0 ? 0 : static_cast<size_t>(matchPos) + 1;
  if (start > value.size()) return false;
  const size_t b = Find(value, pattern, start);
  if (b == std::basic_string_view<Char>::npos) return false;
  if (beginWith && b != 0) return false;
  if (wholeWord) {
    // Only the end of this first occurrence counts, and only a blank ends a word.
    const size_t e = b + pattern.size();
    if (e != value.size() && value[e] != Char(' ')) return false;
  }
  matchPos = static_cast<int>(b);
  return true;
}

// Folds n characters of one byte each in place, eight at a time: a word of
// ASCII by arithmetic (a capital letter gains 0x20), any other through table.
// With asciiOnly, stops at the first word holding a byte of 0x80 or above,
// before changing it, and says false. Folding twice changes nothing, so the
// last word may overlap the one before.
bool FoldBytes(char* p, size_t n, const char* table, bool asciiOnly) {
  using platform::kEachByte;
  auto fold = [&](uint64_t& w) {
    if (platform::AnyByteHigh(w)) {
      if (asciiOnly) return false;
      unsigned char b[8];
      std::memcpy(b, &w, 8);
      for (unsigned char& c : b) c = static_cast<unsigned char>(table[c]);
      std::memcpy(&w, b, 8);
      return true;
    }
    // 'A' and above reach 0x80 with 0x3F added, 'Z' and below stay under it
    // with 0x25; no byte below 0x80 carries into the next.
    const uint64_t capitals = (w + kEachByte * 0x3F) & ~(w + kEachByte * 0x25) & platform::kHighBits;
    w |= capitals >> 2;
    return true;
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (asciiOnly && c >= 0x80) return false;
    }
    for (size_t i = 0; i < n; ++i) p[i] = table[static_cast<unsigned char>(p[i])];
    return true;
  }
  uint64_t w;
  for (size_t i = 0; i < n; i += 8) {
    const size_t at = std::min(i, n - 8);
    std::memcpy(&w, p + at, 8);
    if (!fold(w)) return false;
    std::memcpy(p + at, &w, 8);
  }
  return true;
}

// The characters the display text of a value of type may hold, for the types
// that hold few: "" for a type whose texts may hold any.
std::u16string_view CharactersOf(WORD type) {
  switch (FieldTypeOf(type).typeClass) {
    case TypeClass::kReal: return u"0123456789.-+einfa";  // "%f", "%e", "inf", "nan"
    case TypeClass::kWhole: return u"0123456789-";
    case TypeClass::kTime: return u"0123456789:";
    case TypeClass::kTruth: return u"TRUEFALS";
    default: return u"";
  }
}

// A record's values as Find reads them: the record's bytes read once, then
// each value's full display text (GetFieldText FieldText::kFull) made from memory, in
// the case it is compared in. A text of characters up to U+00FF only (every
// TEXT and NUMERIC value, and numbers) comes one byte a character.
class RecordTexts {
 public:
  RecordTexts(CPDBDatabase& db, bool fold) : m_db(db), m_fold(fold) {
    for (int c = 0; c < 256; ++c) {
      m_byteCase[c] = static_cast<char>(fold ? Fold(static_cast<char16_t>(c)) : static_cast<char16_t>(c));
    }
  }
  void Read(WORD record) {
    m_db.ReadRecordBytes(record, m_record);
    m_end = m_record.data() + m_record.size();
  }
  // Field's text: true with it in Narrow(), false with it in Wide().
  bool Make(WORD field) {
    const BYTE* value = FieldValueIn(m_record.data(), m_end, field);
    const WORD type = m_db.GetFieldType(field);
    m_narrow.clear();
    if (type == PDB_TEXT || type == PDB_NUMERIC) {
      // A byte is its character; a TEXT's line feed shows as CR LF.
      const size_t size = static_cast<size_t>(m_end - value);
      if (size == 0) return true;  // a record without bytes: no pointer to pass on
      const auto* nul = static_cast<const BYTE*>(std::memchr(value, 0, size));
      const size_t length = nul ? static_cast<size_t>(nul - value) : size;
      if (type == PDB_NUMERIC || !std::memchr(value, '\n', length)) {
        m_narrow.assign(reinterpret_cast<const char*>(value), length);
        if (m_fold) FoldBytes(m_narrow.data(), m_narrow.size(), m_byteCase, false);
        return true;
      }
      for (size_t i = 0; i < length; ++i) {
        if (value[i] == '\n') m_narrow += '\r';
        m_narrow += m_byteCase[value[i]];
      }
      return true;
    }
    m_db.AppendValueText(value, m_end, field, FieldText::kFull, m_narrow);
    // Mostly ASCII (numbers, times); a national date may hold more.
    const bool ascii = m_fold ? FoldBytes(m_narrow.data(), m_narrow.size(), m_byteCase, true)
                              : platform::AllPass(
                                    m_narrow.data(), m_narrow.size(),
                                    [](uint64_t w) { return !platform::AnyByteHigh(w); },
                                    [](unsigned char c) { return c < 0x80; });
    if (ascii) return true;
    m_utf8.swap(m_narrow);
    const CString wide = CString::FromUtf8(m_utf8);
    if (m_fold) {
      FoldInto(wide.str(), m_wide);
    } else {
      m_wide = wide.str();
    }
    return false;
  }
  std::string_view Narrow() const { return m_narrow; }
  std::u16string_view Wide() const { return m_wide; }

 private:
  CPDBDatabase& m_db;
  bool m_fold;
  char m_byteCase[256];
  std::vector<BYTE> m_record;
  const BYTE* m_end = nullptr;
  std::string m_utf8;
  std::string m_narrow;
  std::u16string m_wide;
};

}  // namespace

BOOL MatchFieldText(CString value, CString pattern, BOOL caseSensitive, BOOL beginWith, BOOL wholeWord, int& matchPos) {
  if (caseSensitive) return Match<char16_t>(value.str(), pattern.str(), beginWith, wholeWord, matchPos);
  std::u16string v, p;
  FoldInto(value.str(), v);
  FoldInto(pattern.str(), p);
  return Match<char16_t>(v, p, beginWith, wholeWord, matchPos);
}

void ApplyCursor(SearchState& state, int cursorRecord, int cursorField) {
  if (!state.bFromCursor || state.strText.IsEmpty()) return;
  state.nRecord = cursorRecord < 0 ? 0 : cursorRecord;
  state.nField = cursorRecord < 0 ? 0 : cursorField;
}

char16_t FoldChar(char16_t c) { return Fold(c); }

namespace {

// Folding changes letters only, into letters: a pattern of ASCII characters
// none of which is a letter matches the same in a text folded or not.
bool FoldingMatters(const CString& pattern) {
  for (char16_t c : pattern.str()) {
    if (c > 0x7F || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  }
  return false;
}

}  // namespace

// The pattern in the case it is compared in, in both forms, and the read
// record's texts: what every run and every filter sets up once.
struct RecordMatcher::Impl {
  Impl(CPDBDatabase& database, const SearchState& options)
      : db(database), texts(database, !options.bCaseSensitive && FoldingMatters(options.strText)) {
    caseSensitive = options.bCaseSensitive;
    beginWith = options.bBeginWith;
    wholeWord = options.bWholeWord;
    if (caseSensitive) {
      pattern = options.strText.str();
    } else {
      FoldInto(options.strText.str(), pattern);
    }
    // The pattern one byte a character too, when it can be: a pattern with a
    // character above U+00FF matches no text that has none.
    for (char16_t c : pattern) {
      narrowable &= c <= 0xFF;
      narrowPattern += static_cast<char>(c);
    }
  }
  // A field whose type's texts cannot hold every character of the pattern
  // needs no text made: it cannot match.
  bool CanMatch(WORD type) {
    if (type > PDB_BYTE) return true;
    signed char& known = typeCanMatch[type];
    if (known < 0) {
      std::u16string set(CharactersOf(type));
      if (!caseSensitive) FoldInto(std::u16string(set), set);
      known = set.empty() || pattern.find_first_not_of(set) == std::u16string::npos;
    }
    return known != 0;
  }

  CPDBDatabase& db;
  RecordTexts texts;
  bool caseSensitive = false;
  bool beginWith = false;
  bool wholeWord = false;
  std::u16string pattern;
  std::string narrowPattern;
  bool narrowable = true;
  std::vector<signed char> typeCanMatch = std::vector<signed char>(PDB_BYTE + 1, -1);
};

RecordMatcher::RecordMatcher(CPDBDatabase& db, const SearchState& options)
    : m_impl(std::make_unique<Impl>(db, options)) {}

RecordMatcher::~RecordMatcher() = default;

void RecordMatcher::Read(WORD record) { m_impl->texts.Read(record); }

bool RecordMatcher::MatchField(int field, int& matchPos) {
  Impl& m = *m_impl;
  if (!m.CanMatch(m.db.GetFieldType(static_cast<WORD>(field)))) return false;
  if (!m.texts.Make(static_cast<WORD>(field))) {
    return Match<char16_t>(m.texts.Wide(), m.pattern, m.beginWith, m.wholeWord, matchPos);
  }
  return m.narrowable && Match<char>(m.texts.Narrow(), m.narrowPattern, m.beginWith, m.wholeWord, matchPos);
}

bool RecordMatcher::MatchesRecord(WORD record, const SearchState& options) {
  const int fields = m_impl->db.m_nFieldCount;
  if (options.strText.IsEmpty()) return false;
  if (!options.bAllFields && (options.nColumn < 0 || options.nColumn >= fields)) return false;
  Read(record);
  int position = -1;
  if (!options.bAllFields) return MatchField(options.nColumn, position);
  for (int f = 0; f < fields; ++f) {
    position = -1;
    if (MatchField(f, position)) return true;
  }
  return false;
}

SearchOutcome RunSearchStep(CPDBDatabase& db, SearchState& state, const std::vector<WORD>* order) {
  if (state.strText.IsEmpty()) return SearchOutcome::kNotSetUp;
  RecordMatcher matcher(db, state);
  auto matches = [&](int field) { return matcher.MatchField(field, state.nMatchPos); };

  const int count = db.GetRecordCount();
  const int fields = db.m_nFieldCount;
  // A column the table does not have matches nothing (and is never read).
  const bool columnExists = state.nColumn >= 0 && state.nColumn < fields;
  const bool ordered = order != nullptr;
  const int steps = ordered ? static_cast<int>(order->size()) : count;
  int start = state.nRecord;
  if (ordered && start >= 0 && start < count) {
    // A record the order does not hold (a filter left it out): the run starts
    // at the end, as from a record past the last.
    start = static_cast<int>(std::find(order->begin(), order->end(), static_cast<WORD>(start)) - order->begin());
  }
  for (int at = start; at >= 0 && at < steps; ++at) {
    const int r = ordered ? (*order)[static_cast<size_t>(at)] : at;
    if (r < 0 || r >= count) continue;
    if (state.bAllFields || columnExists) matcher.Read(static_cast<WORD>(r));
    if (state.bAllFields) {
      for (int f = std::max(state.nField, 0); f < fields; ++f) {
        if (matches(f)) {
          state.nRecord = r;
          state.nField = f;
          return SearchOutcome::kFound;
        }
        state.nMatchPos = -1;
      }
      state.nField = 0;
    } else if (columnExists) {
      if (matches(state.nColumn)) {
        state.nRecord = r;
        state.nField = state.nColumn;
        return SearchOutcome::kFound;
      }
      state.nMatchPos = -1;
    }
  }
  state.nRecord = -1;
  state.nField = -1;
  return SearchOutcome::kNotFound;
}

std::vector<SearchMatch> FindAllMatches(CPDBDatabase& db, const SearchState& options, size_t maxMatches) {
  SearchState state = options;
  state.bFromCursor = FALSE;
  state.nRecord = 0;
  state.nField = -1;
  state.nMatchPos = -1;
  std::vector<SearchMatch> found;
  // Each match moves the state forward, so the loop ends; an empty search text gives kNotSetUp and
  // an empty list.
  while (found.size() < maxMatches && RunSearchStep(db, state) == SearchOutcome::kFound) {
    found.push_back({state.nRecord, state.nField, state.nMatchPos});
  }
  return found;
}
