/*
 * Carries the record form from opening to the written record. OnInitDialog loads or prepares the
 * form, OnOk asks, validates, saves and closes. EditorValues is the one reader of the editors:
 * ValidateRecord and SaveRecord each call it, so a save stores what the editors hold then.
 * m_bModify picks the path at every step and must be set, with m_nRecordIndex for a change, before
 * the dialog is initialised. A refusal leaves the dialog open.
 */
#include "tools/update_dlg1.h"

#include <cstdio>

#include "app/quorva_app.h"
#include "engine/field_types.h"
#include "platform/core/utf.h"
#include "platform/ui/desktop.h"
#include "resources/resource.h"
#include "resources/tools_resources.h"

const char16_t kNotSavedMessage[] = u"The record could not be saved.";

CString ReasonMessage(const char16_t* message, const std::string& why) {
  return why.empty() ? CString(message) : CString(message) + CString(u"\n") + CString::FromHostName(why);
}

namespace {
const CString kCaption(u"Quorva");

// Why a text is refused when a character of it has no byte in the file; ""
// when every character has one (the refusal is then about its length).
std::string UnstorableCharacter(WORD type, const CString& text) {
  if (type != PDB_TEXT && type != PDB_NUMERIC) return {};
  const std::u16string& s = text.str();
  for (size_t i = 0; i < s.size();) {
    const char32_t c = platform::NextCodePoint(s, &i);
    // NextCodePoint moves i on and joins a surrogate pair, so U+1F600 is reported as one
    // character. The euro sign, U+20AC, is refused here; U+00E9 passes.
    if (c > 0xFF) {
      char why[96];
      std::snprintf(why, sizeof why, "the character U+%04X cannot be stored (only U+0000 to U+00FF can)",
                    static_cast<unsigned>(c));
      return why;
    }
  }
  return {};
}
}  // namespace

CUpdateDlg1::CUpdateDlg1(CWnd* parent) : CDialog(IDD_UPDATE, parent) {
  resources::RegisterToolsResources();
  MapCommand(ID_EDIT_OK, [this] { OnOk(); });
  // Calls the base class directly, because this class's own OnCancel is the Back key and would
  // only delete a character.
  MapCommand(ID_EDIT_CANCEL, [this] { CDialog::OnCancel(); });
}

BOOL CUpdateDlg1::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_commandBar.Create(this) || !m_commandBar.InsertMenuBar(IDR_MENU_EDIT_OK_CANCEL)) return FALSE;
  CRect client;
  GetClientRect(&client);
  m_recordView.m_bReadOnly = FALSE;
  m_recordView.Create(WS_CHILD | WS_VISIBLE, CString(), client, this, 0);
  if (m_bModify) {
    m_recordView.LoadRecord(m_nRecordIndex);
  } else {
    // The index the appended record will have: with 12 records, 0 to 11, it is 12. SaveRecord sets
    // it again from the count after the append.
    m_nRecordIndex = QuorvaApp()->m_database.GetRecordCount();
    if (!m_recordView.m_pEditors.empty()) m_recordView.m_pEditors[0]->SetFocus();
  }
  return TRUE;
}

void CUpdateDlg1::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A size message can come before OnInitDialog has created the view.
  if (m_recordView.m_hWnd) m_recordView.MoveWindow(0, 0, cx, cy, TRUE);
}

void CUpdateDlg1::OnCancel() {
  const int field = m_recordView.m_nCurrentField;
  // There may be no current field, and an entry of m_pEditors may be null; in both cases the key
  // does nothing.
  if (field >= 0 && field < static_cast<int>(m_recordView.m_pEditors.size()) &&
      m_recordView.m_pEditors[static_cast<size_t>(field)]) {
    m_recordView.m_pEditors[static_cast<size_t>(field)]->SendMessage(WM_CHAR, VK_BACK, 0);
  }
}

std::vector<FieldValue> CUpdateDlg1::EditorValues(CPDBDatabase& db) {
  std::vector<FieldValue> values(db.m_nFieldCount);
  // The 0 of add mode is never used as an offset: the comparisons below test m_bModify first.
  const DWORD offset = m_bModify ? db.GetRecordOffset(m_nRecordIndex) : 0;
  for (WORD f = 0; f < db.m_nFieldCount && f < m_recordView.m_pEditors.size(); ++f) {
    CWnd* editor = m_recordView.m_pEditors[f].get();
    if (!editor) continue;
    FieldValue& v = values[f];
    // A value left as it was shown is stored as it was: the display cuts a
    // number to the decimal digits and shows a TRUE/FALSE byte as one of two,
    // and storing what it shows would change the value without a word.
    bool asShown = false;
    switch (FieldTypeOf(db.GetFieldType(f)).typeClass) {
      case TypeClass::kTruth:
        v.selection = static_cast<int>(editor->SendMessage(CB_GETCURSEL));
        // Entry 1 of the list is TRUE and 0 is FALSE. A stored value displayed as TRUE counts as
        // untouched only while the selection is 1.
        asShown = m_bModify && v.selection == (db.GetFieldText(offset, f, FieldText::kFull) == CString(u"TRUE") ? 1 : 0);
        break;
      case TypeClass::kDate:
      case TypeClass::kTime:
      case TypeClass::kTimestamp:
        if (editor->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&v.time)) == GDT_NONE) {
          asShown = true;  // only a stored value can be none
          v.time = GetLocalTime();
        }
        break;
      default:
        editor->GetWindowText(v.text);
        asShown = m_bModify && v.text == db.GetFieldText(offset, f, FieldText::kFull);
        break;
    }
    // kept carries the stored bytes themselves. Adding has no stored value to keep, so it is left
    // unset there even when a date editor reports none.
    if (m_bModify && asShown) v.kept = StoredValueBytes(db, m_nRecordIndex, f);
  }
  return values;
}

BOOL CUpdateDlg1::ValidateRecord(CPDBDatabase& db) {
  const std::vector<FieldValue> values = EditorValues(db);
  // The :: picks the engine's function; without it the name would mean this method. It gives the
  // index of the first refused field, or a negative number when all pass.
  const int bad = ::ValidateRecord(db, values);
  if (bad < 0) return TRUE;
  const CString first = InvalidValueMessage(db, bad);
  const std::string why = UnstorableCharacter(db.GetFieldType(static_cast<WORD>(bad)), values[static_cast<size_t>(bad)].text);
  MessageBox(ReasonMessage(first.GetString(), why), kCaption, MB_OK | MB_ICONHAND);
  return FALSE;
}

BOOL CUpdateDlg1::SaveRecord(CPDBDatabase& db) {
  // No record means too large for the format, and the database has not been touched yet.
  const std::optional<std::vector<BYTE>> record = BuildRecord(db, EditorValues(db));
  if (!record) {
    MessageBox(CString(kRecordTooLargeMessage), kCaption, MB_OK | MB_ICONHAND);
    return FALSE;
  }
  bool saved = false;
  std::string why;
  {
    CWaitCursor wait;  // a change in the middle rewrites the whole file
    try {
      const int n = static_cast<int>(record->size());
      if (m_bModify) {
        // ModifyRecord reports failure as a negative number, AppendRecord as FALSE; both are
        // brought to one flag.
        saved = db.ModifyRecord(m_nRecordIndex, record->data(), n) >= 0;
      } else {
        saved = db.AppendRecord(record->data(), n) != FALSE;
        if (saved) m_nRecordIndex = static_cast<WORD>(db.GetRecordCount() - 1);
      }
      if (!saved) why = db.GetRefusalReason();
      if (!saved && db.WasChangedByAnother()) m_bFileChanged = true;
    } catch (const CFileException& e) {
      saved = false;  // the engine left the file with its old or its new content
      why = e.what();
    }
  }
  // Shown outside the block above, so that the wait cursor is gone before the user has to answer.
  if (!saved) MessageBox(ReasonMessage(kNotSavedMessage, why), kCaption, MB_OK | MB_ICONHAND);
  return saved ? TRUE : FALSE;
}

void CUpdateDlg1::OnOk() {
  if (m_bModify) {
    // No returns to the form with the edits in place, while No to the add question below closes
    // the dialog.
    if (MessageBox(CString(u"Do you want to save changes?"), kCaption, MB_YESNO) != IDYES) return;
  } else if (MessageBox(CString(u"Do you want to insert new record?"), kCaption, MB_YESNO) != IDYES) {
    CDialog::OnCancel();
    return;
  }
  CPDBDatabase& db = QuorvaApp()->m_database;
  // The order matters: SaveRecord runs only on values that passed, and either failure has shown
  // its message already.
  if (!ValidateRecord(db) || !SaveRecord(db)) return;
  CDialog::OnOK();
}
