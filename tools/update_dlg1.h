// The record edit dialog: adds a record or changes one, with the form in edit
// mode (one typed editor per field). "Ok" asks first, validates every field,
// builds the record and writes it; DoModal gives IDOK only when the record was
// written. Only "Cancel" (or No to the add question) closes without writing.
#pragma once

#include <vector>

#include "browse/record_view_ctrl.h"
#include "engine/record_builder.h"
#include "platform/ui/commandbar.h"
#include "platform/ui/dialog.h"

extern const char16_t kNotSavedMessage[];  // "The record could not be saved."

// A failure message with the reason as its second line (the reason from the
// engine or the file system, in the host's encoding; none: the message alone).
CString ReasonMessage(const char16_t* message, const std::string& why);

class CUpdateDlg1 : public CDialog {
 public:
  explicit CUpdateDlg1(CWnd* parent = nullptr);

  CRecordViewCtrl m_recordView;
  CCommandBar m_commandBar;
  // The record changed (modify) or, after IDOK in add mode, the new record.
  WORD m_nRecordIndex = 0;
  BYTE m_bModify = 1;  // 1: change m_nRecordIndex; 0: add a record
  // Set when a save was refused because another program changed the file
  // since it was read: the caller shows the file as it now is.
  bool m_bFileChanged = false;

  // FALSE after the message naming the first field its type, size or scale
  // refuses (a TEXT or NUMERIC character above U+00FF included).
  BOOL ValidateRecord(CPDBDatabase& db);
  // Builds the record from the editors and appends it or writes it over
  // m_nRecordIndex (after an append: the new record's index). FALSE, after a
  // message, when the record is too large for the format or the database
  // refused or failed to store it ("The record could not be saved."); the
  // editors keep the user's texts.
  BOOL SaveRecord(CPDBDatabase& db);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // the action key does nothing
  // The Back key deletes the character before the caret in the current
  // field; it never closes this dialog.
  void OnCancel() override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void OnOk();
  // Each field's value as its editor holds it.
  std::vector<FieldValue> EditorValues(CPDBDatabase& db);
};
