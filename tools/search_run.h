// One search run as the record browser does it for Find and Find Next: the
// cursor applied ("From Cursor Position"), the busy mark while the file is
// read, and the not-found message.
#pragma once

#include "engine/search.h"
#include "platform/ui/wnd.h"

extern const char16_t kNotFoundMessage[];  // "Not Found. \nQuorva finished searching database. "

// Runs RunSearchStep on state from the cursor (cursorRecord -1: none). true
// when state.nRecord and state.nField name a match for the browser to make
// current; false after the not-found message (Find Next then does nothing
// until the next Find) or when no search is set up (nothing shown).
// order: the records in the order the browser shows them (null: the file's).
bool SearchAndReport(CWnd* owner, CPDBDatabase& db, SearchState& state, int cursorRecord, int cursorField,
                     const std::vector<WORD>* order = nullptr);
