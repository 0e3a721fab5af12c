// Finding text in the display texts of a table: the matcher, one search run
// (what Find and Find Next do), and a loop over every match for scripts.
// Nothing here shows anything; the record browser turns the results into a
// current record or the not-found message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdb_database.h"
#include "platform/core/cstring.h"

// The Find settings and where the next run goes on. The record browser keeps
// one for its whole run; Find resets it, Find Next continues from it.
struct SearchState {
  int nColumn = 0;  // the one field searched when bAllFields is FALSE
  BOOL bAllFields = TRUE;
  BOOL bCaseSensitive = FALSE;
  BOOL bBeginWith = FALSE;
  BOOL bWholeWord = FALSE;
  BOOL bFromCursor = FALSE;
  CString strText;  // empty: no search set up, a run returns at once
  // Where the next run starts; after a match, the match. -1 in both: nothing
  // more to find (also before the first Find, so Find Next does nothing).
  // nField -1 with a record: before the record's first field.
  int nRecord = -1;
  int nField = -1;
  int nMatchPos = -1;  // position of the last match in nField; -1: its start

  // The state Find starts from: every field, no option, no text, record 0.
  void Reset() {
    *this = SearchState();
    nRecord = 0;
    nField = 0;
  }
};

// Looks for pattern in value at or after matchPos + 1. Without case
// sensitivity both texts are compared in one letter case. Begin-with needs
// the occurrence at position 0. Whole-word needs the character right after
// the first occurrence found to be a blank (U+0020) or the end of the value;
// only that first occurrence is tested, and the character before it never
// is. TRUE sets matchPos to the occurrence's start; FALSE leaves it alone.
BOOL MatchFieldText(CString value, CString pattern, BOOL caseSensitive, BOOL beginWith, BOOL wholeWord, int& matchPos);

// Find's matcher, set up once for a state's text and options: reads a record
// at a time, then matches its fields as Find does.
class RecordMatcher {
 public:
  RecordMatcher(CPDBDatabase& db, const SearchState& options);
  ~RecordMatcher();
  RecordMatcher(const RecordMatcher&) = delete;
  RecordMatcher& operator=(const RecordMatcher&) = delete;

  void Read(WORD record);
  // The read record's field: an occurrence at or after matchPos + 1, as
  // MatchFieldText; TRUE sets matchPos.
  bool MatchField(int field, int& matchPos);
  // Reads record: true when Find, started at its first field, would stop in
  // it (in options' one field, or in any with bAllFields). options must be
  // the state the matcher was made with.
  bool MatchesRecord(WORD record, const SearchState& options);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

enum class SearchOutcome {
  kNotSetUp,  // empty text: nothing was searched and the state is unchanged
  kFound,     // state.nRecord, nField, nMatchPos name the match
  kNotFound,  // the table's end was passed; nRecord and nField are now -1
};

// "From Cursor Position": makes the run start at the cursor's record and
// field; cursorRecord -1 (no current record) starts at record 0, field 0.
// Does nothing when the option is off or no text is set up.
void ApplyCursor(SearchState& state, int cursorRecord, int cursorField);

// One run, forward from state.nRecord / state.nField, never wrapping. Every
// examined value is its full display text (GetFieldText FieldText::kFull), made from
// its record's bytes, which are read once a record. The first field examined continues after state.nMatchPos; every
// other field is searched from its beginning. The caller applies the cursor
// (ApplyCursor) first and shows the busy mark around the run.
// REQUIRES: db is open.
// With order (record numbers in the order a browser shows them, each at most
// once: a filtered browser shows some only) the run goes through those records
// in that order instead of the file's; a start record the order does not hold
// finds nothing.
SearchOutcome RunSearchStep(CPDBDatabase& db, SearchState& state, const std::vector<WORD>* order = nullptr);

// Find's case folding of one character: the one letter case texts are
// compared in.
char16_t FoldChar(char16_t c);

struct SearchMatch {
  int record;
  int field;
  int position;  // of the occurrence's first character in the display text
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// Every match that Find followed by Find Next after Find Next would visit,
// in that order, from record 0 (bFromCursor and the state's position are
// ignored), at most maxMatches of them. An empty text finds nothing.
// REQUIRES: db is open.
std::vector<SearchMatch> FindAllMatches(CPDBDatabase& db, const SearchState& options, size_t maxMatches = SIZE_MAX);
