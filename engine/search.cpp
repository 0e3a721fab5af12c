#include "engine/search.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

namespace {

// One letter case for both texts. Every character a database can hold
// (U+0000 to U+00FF) is folded here, whatever the locale, and inline, since a
// search folds every character of every field it reads.
char16_t Fold(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c <= 0xFF) return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<char16_t>(c + 32) : c;
  return static_cast<char16_t>(std::towlower(c));
}

void FoldInto(std::u16string_view from, std::u16string& to) {
  to.resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) to[i] = Fold(from[i]);
}

// The matcher on texts already in the case they are compared in.
bool Match(std::u16string_view value, std::u16string_view pattern, bool beginWith, bool wholeWord, int& matchPos) {
  const size_t start = matchPos < 0 ? 0 : static_cast<size_t>(matchPos) + 1;
  if (start > value.size()) return false;
  const size_t b = value.find(pattern, start);
  if (b == std::u16string_view::npos) return false;
  if (beginWith && b != 0) return false;
  if (wholeWord) {
    // Only the end of this first occurrence counts, and only a blank ends a word.
    const size_t e = b + pattern.size();
    if (e != value.size() && value[e] != u' ') return false;
  }
  matchPos = static_cast<int>(b);
  return true;
}

}  // namespace

BOOL MatchFieldText(CString value, CString pattern, BOOL caseSensitive, BOOL beginWith, BOOL wholeWord, int& matchPos) {
  if (caseSensitive) return Match(value.str(), pattern.str(), beginWith, wholeWord, matchPos);
  std::u16string v, p;
  FoldInto(value.str(), v);
  FoldInto(pattern.str(), p);
  return Match(v, p, beginWith, wholeWord, matchPos);
}

void ApplyCursor(SearchState& state, int cursorRecord, int cursorField) {
  if (!state.bFromCursor || state.strText.IsEmpty()) return;
  state.nRecord = cursorRecord < 0 ? 0 : cursorRecord;
  state.nField = cursorRecord < 0 ? 0 : cursorField;
}

char16_t FoldChar(char16_t c) { return Fold(c); }

SearchOutcome RunSearchStep(CPDBDatabase& db, SearchState& state, const std::vector<WORD>* order) {
  if (state.strText.IsEmpty()) return SearchOutcome::kNotSetUp;
  const bool caseSensitive = state.bCaseSensitive;
  std::u16string pattern;
  if (caseSensitive) {
    pattern = state.strText.str();
  } else {
    FoldInto(state.strText.str(), pattern);
  }
  std::u16string folded;
  auto matches = [&](DWORD offset, int field) {
    const CString text = db.GetFieldText(offset, static_cast<WORD>(field), FieldText::kFull);
    std::u16string_view value = text.str();
    if (!caseSensitive) {
      FoldInto(value, folded);
      value = folded;
    }
    return Match(value, pattern, state.bBeginWith, state.bWholeWord, state.nMatchPos);
  };

  const int count = db.GetRecordCount();
  const int fields = db.m_nFieldCount;
  // A column the table does not have matches nothing (and is never read).
  const bool columnExists = state.nColumn >= 0 && state.nColumn < fields;
  const bool ordered = order && static_cast<int>(order->size()) == count;
  int start = state.nRecord;
  if (ordered && start >= 0 && start < count) {
    start = static_cast<int>(std::find(order->begin(), order->end(), static_cast<WORD>(start)) - order->begin());
  }
  for (int at = start; at >= 0 && at < count; ++at) {
    const int r = ordered ? (*order)[static_cast<size_t>(at)] : at;
    const DWORD offset = db.GetRecordOffset(static_cast<WORD>(r));
    if (state.bAllFields) {
      for (int f = std::max(state.nField, 0); f < fields; ++f) {
        if (matches(offset, f)) {
          state.nRecord = r;
          state.nField = f;
          return SearchOutcome::kFound;
        }
        state.nMatchPos = -1;
      }
      state.nField = 0;
    } else if (columnExists) {
      if (matches(offset, state.nColumn)) {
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
  while (found.size() < maxMatches && RunSearchStep(db, state) == SearchOutcome::kFound) {
    found.push_back({state.nRecord, state.nField, state.nMatchPos});
  }
  return found;
}
