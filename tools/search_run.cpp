/*
 * Runs one search step with the cursor applied first, and reports only a search that finds
 * nothing.
 */
#include "tools/search_run.h"

#include "platform/ui/desktop.h"
#include "platform/ui/msgbox.h"

const char16_t kNotFoundMessage[] = u"Not Found. \nQuorva finished searching database. ";

bool SearchAndReport(CWnd* owner, CPDBDatabase& db, SearchState& state, int cursorRecord, int cursorField,
                     const std::vector<WORD>* order) {
  if (state.strText.IsEmpty()) return false;
  ApplyCursor(state, cursorRecord, cursorField);
  SearchOutcome outcome;
  {
    // This inner block ends the wait cursor before the message box below can open.
    CWaitCursor wait;
    outcome = RunSearchStep(db, state, order);
  }
  if (outcome == SearchOutcome::kNotFound) {
    MessageBox(owner, CString(kNotFoundMessage), CString(u"Quorva"), MB_OK | MB_ICONASTERISK);
  }
  return outcome == SearchOutcome::kFound;
}
