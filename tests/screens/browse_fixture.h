// The record browser over a scratch documents folder: TEXT tables made
// through the engine, opened the way the database list opens them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "browse/view_dlg.h"
#include "design_tools_fixture.h"
#include "engine/new_pdb_generator.h"
#include "engine/record_builder.h"
#include "resources/resource.h"

// A DATE's and a TIME's stored bytes.
inline std::vector<unsigned char> DateBytes(int y, int m, int d) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(m), st.wDay = static_cast<WORD>(d);
  const WORD v = EncodeDate(st);
  return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}
inline std::vector<unsigned char> TimeBytes(int h, int m) {
  return {static_cast<unsigned char>(h), static_cast<unsigned char>(m)};
}

class BrowseTest : public ScreenTest {
 protected:
  using ScreenTest::ScreenTest;
  using Rows = std::vector<std::vector<std::u16string>>;

  // A database named title at documents-relative rel, one TEXT column per
  // name, one record per row; the browser will open it.
  void MakeTable(const std::string& rel, const std::string& title, const std::vector<std::u16string>& columns,
                 const Rows& rows) {
    std::vector<DesignColumn> design;
    for (const auto& name : columns) design.push_back({CString(name), CString(u"TEXT")});
    SchemaBlockResult schema = BuildSchemaBlock(design);
    const CString path = CString::FromUtf8("\\My Documents\\" + rel);
    CNewPDBGenerator generator;
    generator.SetDatabase(CString::FromUtf8(title), path);
    ASSERT_TRUE(generator.CreateDatabase()) << rel;
    generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
    generator.Close();
    CPDBDatabase db;
    ASSERT_TRUE(db.OpenDatabase(path));
    for (const auto& row : rows) {
      std::vector<FieldValue> values(columns.size());
      for (size_t i = 0; i < values.size() && i < row.size(); ++i) values[i].text = CString(row[i]);
      auto bytes = BuildRecord(db, values);
      ASSERT_TRUE(bytes.has_value());
      ASSERT_TRUE(db.AppendRecord(bytes->data(), static_cast<int>(bytes->size()))) << db.GetRefusalReason();
    }
    db.CloseDatabase();
    app.m_strDatabasePath = path;
  }
  // n rows of columns "A", "B", ...: cell (r, c) holds letter c then r + 1.
  void MakeLetters(int columns, int n) {
    std::vector<std::u16string> names;
    for (int c = 0; c < columns; ++c) names.push_back(std::u16string(1, static_cast<char16_t>(u'A' + c)));
    Rows rows;
    for (int r = 0; r < n; ++r) {
      std::vector<std::u16string> row;
      for (int c = 0; c < columns; ++c)
        row.push_back(names[static_cast<size_t>(c)] + CString::Format("%d", r + 1).str());
      rows.push_back(row);
    }
    MakeTable("letters.pdb", "Letters", names, rows);
  }

  // The grid's rows as the engine's record count and the texts of column c.
  static std::vector<std::string> Column(const CListCtrl& list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, c).ToUtf8());
    return out;
  }
  // The background of screen cell (x, y).
  COLORREF Bg(int x, int y) const { return dev.CellAt(x, y).bg; }
  // The text of n cells of screen row y from cell x, blanks kept.
  std::string Cells(int y, int x, int n) const {
    CString text;
    for (int i = x; i < x + n && i < dev.Screen().Width(); ++i)
      if (char32_t ch = dev.CellAt(i, y).ch) text += CString(std::u16string(1, static_cast<char16_t>(ch)));
    return text.ToUtf8();
  }
  // The screen cell at the top left of a grid cell (LVIR_LABEL for column 0).
  static CPoint ScreenCell(CGridListCtrl& grid, int row, int column) {
    CRect cell;
    grid.GetSubItemRect(row, column, column ? LVIR_BOUNDS : LVIR_LABEL, cell);
    CRect screen;
    grid.GetWindowRect(&screen);
    cell.OffsetRect(screen.left, screen.top);
    return ui::CellRect(cell).TopLeft();
  }
};

// A browser that logs every command it receives.
class LoggingViewDlg : public CViewDlg {
 public:
  std::vector<UINT> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(LOWORD(wParam));
    return CViewDlg::OnCommand(wParam, lParam);
  }
};
