// The record form on its own: a small host dialog that puts the form below
// a 20-pixel strip (as the record browser does) and records the commands the
// form sends, over a database built byte by byte.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "browse/record_view_ctrl.h"
#include "design_tools_fixture.h"
#include "engine/pdb_database.h"
#include "platform/ui/dialog.h"
#include "support/pdb_builder.h"

class FormHost : public CDialog {
 public:
  FormHost(const ui::DialogTemplate* tpl, bool readOnly) : CDialog(tpl), m_bReadOnlyForm(readOnly) {}

  CRecordViewCtrl form;
  std::vector<UINT> commands;  // ids the form sent (lParam 0)
  std::function<void(FormHost&)> init;

  // The index of the editor that has the focus; -1 for none.
  int FocusedEditor() const {
    for (size_t i = 0; i < form.m_pEditors.size(); ++i)
      if (form.m_pEditors[i]->HasFocus()) return static_cast<int>(i);
    return -1;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    form.m_bReadOnly = m_bReadOnlyForm;
    form.Create(WS_CHILD | WS_VISIBLE, CString(), FormRect(), this, 0);
    if (m_bReadOnlyForm) form.SetFocus();
    if (init) init(*this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam == 0 && LOWORD(wParam) >= 105 && LOWORD(wParam) <= 119) commands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnSize(UINT type, int cx, int cy) override {
    CDialog::OnSize(type, cx, cy);
    if (form.m_hWnd) form.MoveWindow(FormRect());
  }

 private:
  CRect FormRect() const {
    CRect rc;
    GetClientRect(&rc);
    rc.top += 20;
    return rc;
  }
  bool m_bReadOnlyForm;
};

class FormTest : public ScreenTest {
 protected:
  explicit FormTest(int cols = 40, int rows = 16, int dpi = 96) : ScreenTest(cols, rows, dpi) {}

  // Writes the database and opens it as the application's.
  void Open(const testing_pdb::PdbBuilder& pdb) {
    std::string path = files.Documents("form.pdb");
    testing_pdb::Bytes bytes = pdb.Build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(app.m_database.OpenDatabase(CString::FromUtf8(path)));
  }
  // The display text the browser shows for a field.
  std::string Display(int record, int field) {
    CPDBDatabase& db = app.m_database;
    return db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(record)), static_cast<WORD>(field), FieldText::kFull).ToUtf8();
  }

  ui::DialogTemplate tpl{CString(u"Quorva"), CString(u"Tahoma"), 9, 115, 116, 0, {}};
};
