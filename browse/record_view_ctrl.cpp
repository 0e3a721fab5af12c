/*
 * Shows one record as a column of editors, one per field, with painted name labels beside them,
 * and moves between fields and records by key. OnCreate has to run first: it builds the editors
 * and notes the row types, from which layout, painting and scrolling all work out their positions
 * together with m_nScrollPos. LoadRecord then fills the editors from the application's open
 * database, and StepRecord picks the next record and calls it. In read-only mode the form keeps
 * the keyboard focus and marks the current field by selecting its text; otherwise the field's
 * editor holds the focus.
 */
#include "browse/record_view_ctrl.h"

#include <algorithm>

#include "app/quorva_app.h"
#include "browse/field_editors.h"
#include "browse/grid_list_ctrl.h"
#include "engine/field_types.h"
#include "engine/pdb_types.h"
#include "platform/ui/dpi.h"
#include "resources/resource.h"
#include "tools/preferences.h"

namespace {

CPDBDatabase& Database() { return QuorvaApp()->m_database; }

constexpr COLORREF kLabelColor = RGB(234, 234, 234);

}  // namespace

// While a record is edited, only the record moves and the call get through. '4' gives
// IDK_FIRST_RECORD in both modes, but '1' (IDK_ADD_RECORD) gives 0 in edit mode; 0 means no
// command.
UINT FormKeyCommand(UINT vk, bool editMode) {
  UINT command = KeyCommand(vk);
  bool inEditMode =
      command == IDK_FIRST_RECORD || command == IDK_LAST_RECORD || command == IDK_RECORD_NUMBER || command == IDK_CALL;
  return !editMode || inEditMode ? command : 0;
}

CRecordViewCtrl::~CRecordViewCtrl() {
  // The editors go first, while this window still lists them as children.
  m_pEditors.clear();
  m_pFieldTypes.clear();
}

// Goes by the type noted in OnCreate, not the database's, since a read-only form notes other
// types. The field must be a valid index. Labels and editors line up because both add up these
// heights.
int CRecordViewCtrl::RowHeight(int field) const {
  return m_pFieldTypes[static_cast<size_t>(field)] == PDB_TEXT ? m_nTextRowHeight : m_nRowHeight;
}

int CRecordViewCtrl::OnCreate() {
  m_nLabelWidth = ui::ScaleX(70, this);
  m_nScrollBarWidth = ui::ScaleX(8, this);
  m_nRowHeight = ui::ScaleY(20, this);
  m_pEditors.clear();
  m_pFieldTypes.clear();
  m_nScrollPos = 0;
  m_nCurrentField = 0;
  // -1 stands for no record loaded.
  m_nCurrentRecord = -1;

  CRect client;
  GetClientRect(&client);
  // Top and bottom start at 0. Each pass of the loop moves the top to the last bottom and adds a
  // height, so heights of 20, 60 and 20 put the tops at 0, 20 and 80 and leave a content height of
  // 100.
  CRect rect(m_nLabelWidth, 0, client.Width() - m_nScrollBarWidth, 0);
  CPDBDatabase& db = Database();
  m_nEditorCount = db.m_nFieldCount;
  m_pEditors.reserve(m_nEditorCount);
  m_pFieldTypes.resize(m_nEditorCount);
  m_nTextRowHeight = ui::ScaleY(LoadPreferences().textFieldHeight, this);
  // An editor of three rows or more gives its top and bottom row to its
  // frame: those rows come on top of the text rows the preference asks for.
  if (m_nTextRowHeight >= 3 * ui::kCellHeight) m_nTextRowHeight += 2 * ui::kCellHeight;
  for (WORD i = 0; i < m_nEditorCount; ++i) {
    // A read-only form keeps the focus itself, so its editors need ES_NOHIDESEL for the selection
    // that marks the current field to stay visible.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | (m_bReadOnly ? ES_NOHIDESEL : 0);
    WORD type = db.GetFieldType(i);
    // Read-only fields other than text are treated as numbers: they get a one-line editor, and
    // LoadRecord fills them with the field's text.
    if (m_bReadOnly && type != PDB_TEXT) type = PDB_NUMERIC;
    m_pFieldTypes[i] = type;
    rect.top = rect.bottom;
    std::unique_ptr<CWnd> editor;
    const FieldType& fieldType = FieldTypeOf(type);
    switch (fieldType.editor) {
      case FieldEditor::kTextArea: {
        rect.bottom += m_nTextRowHeight;
        auto edit = std::make_unique<CMyEdit>();
        edit->Create(style | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, CString(), rect, this, 0);
        edit->SetReadOnly(m_bReadOnly);
        editor = std::move(edit);
        break;
      }
      case FieldEditor::kPicker: {
        rect.bottom += m_nRowHeight;
        auto picker = std::make_unique<CMyDateTimeCtrl>();
        picker->Create(style, CString(), rect, this, 0);
        picker->SetFormat(fieldType.pickerFormat);
        editor = std::move(picker);
        break;
      }
      case FieldEditor::kTruthList: {
        // The height given to a drop-down control includes its open list. With rows of 20 it is
        // created 60 high, then 40 is taken back so that the next editor starts one row down.
        rect.bottom += 3 * m_nRowHeight;
        auto combo = std::make_unique<CMyCombo>();
        combo->Create(style | CBS_DROPDOWNLIST, CString(), rect, this, 0);
        // The order matters: LoadRecord selects index 0 for FALSE and 1 for TRUE.
        combo->AddString(CString(u"FALSE"));
        combo->AddString(CString(u"TRUE"));
        // What a new record stores when the list is left alone, shown as such.
        combo->SetCurSel(0);
        rect.bottom -= 2 * m_nRowHeight;
        editor = std::move(combo);
        break;
      }
      case FieldEditor::kLine: {
        rect.bottom += m_nRowHeight;
        auto edit = std::make_unique<CNumericalEdit>();
        edit->Create(style | ES_AUTOHSCROLL, CString(), rect, this, 0);
        edit->SetReadOnly(m_bReadOnly);
        editor = std::move(edit);
        break;
      }
    }
    m_pEditors.push_back(std::move(editor));
  }
  m_nContentHeight = static_cast<WORD>(rect.bottom);
  m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT,
                     CRect(client.Width() - m_nScrollBarWidth, 0, client.Width(), client.Height()), this,
                     IDC_RECORD_VIEW_SCROLLBAR);
  return 0;
}

void CRecordViewCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  m_rcClient = CRect(0, 0, cx, cy);
  // A size that comes before OnCreate has made the scroll bar is only noted in m_rcClient.
  if (!m_scrollBar.m_hWnd) return;
  m_scrollBar.MoveWindow(cx - m_nScrollBarWidth, 0, m_nScrollBarWidth, cy);
  // Growing the window may leave the position past the end: with 300 of content at position 150, a
  // new height of 200 pulls it back to 100. Content shorter than the window gives 0.
  m_nScrollPos = std::max(std::min(m_nScrollPos, m_nContentHeight - cy), 0);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = m_nContentHeight - cy;
  // With a page of 1 the bar's last position is nMax itself, the same limit that ScrollTo keeps.
  info.nPage = 1;
  info.nPos = m_nScrollPos;
  m_scrollBar.SetScrollInfo(&info, TRUE);
  LayoutEditors();
}

// Places every editor for the current m_nScrollPos, so that must be set before the call. When all
// rows fit, the bar is hidden and the editors take over its width.
void CRecordViewCtrl::LayoutEditors() {
  CRect client;
  GetClientRect(&client);
  int end = client.Width();
  if (client.Height() < m_nContentHeight) {
    m_scrollBar.ShowWindow(SW_SHOW);
    end -= m_nScrollBarWidth;
  } else {
    m_scrollBar.ShowWindow(SW_HIDE);
  }
  int y = -m_nScrollPos;
  for (size_t i = 0; i < m_pEditors.size(); ++i) {
    int h = RowHeight(static_cast<int>(i));
    m_pEditors[i]->MoveWindow(m_nLabelWidth, y, end - m_nLabelWidth, h, TRUE);
    y += h;
  }
  // The labels are painted by the form and do not move with the editor windows.
  Invalidate(TRUE);
}

bool CRecordViewCtrl::ScrollTo(int pos) {
  CRect client;
  GetClientRect(&client);
  pos = std::max(std::min(pos, m_nContentHeight - client.Height()), 0);
  // The bar's own position is compared too, so that a bar out of step with the form is set again
  // even when the form need not move.
  if (pos == m_nScrollPos && pos == m_scrollBar.GetScrollPos()) return false;
  m_scrollBar.SetScrollPos(pos, TRUE);
  m_nScrollPos = pos;
  LayoutEditors();
  return true;
}

void CRecordViewCtrl::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  CRect client;
  GetClientRect(&client);
  int current = m_scrollBar.m_hWnd ? m_scrollBar.GetScrollPos() : 0;
  int target = current;
  bool move = true;
  switch (code) {
    case SB_LINEUP: target -= m_nRowHeight; break;
    case SB_LINEDOWN: target += m_nRowHeight; break;
    case SB_PAGEUP: target -= client.Height(); break;
    case SB_PAGEDOWN: target += client.Height(); break;
    case SB_THUMBTRACK: target = static_cast<int>(pos); break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = m_nContentHeight - client.Height(); break;
    default: move = false; break;
  }
  if (move) ScrollTo(target);
  // Runs for every scroll code and takes the focus from an editor; a caller that wants an editor
  // focused must do that afterwards.
  SetFocus();
  CWnd::OnVScroll(code, pos, bar);
}

// Whole notches count, one row each: a delta of 240 scrolls up two rows, and less than one notch
// moves nothing.
BOOL CRecordViewCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // The wheel only moves the view: the focus and the current field stay.
  ScrollTo(m_nScrollPos - delta / WHEEL_DELTA * m_nRowHeight);
  return TRUE;
}

void CRecordViewCtrl::OnPaint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, RGB(255, 255, 255));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CBrush label(kLabelColor), frame(RGB(0, 0, 0));
  CPDBDatabase& db = Database();
  int y = -m_nScrollPos;
  for (WORD i = 0; i < m_nEditorCount; ++i) {
    int h = RowHeight(i);
    CRect box(0, y, m_nLabelWidth, y + h);
    y += h;
    if (box.bottom <= 0 || box.top >= client.Height()) continue;  // nothing of it shows
    dc.FillRect(box, &label);
    dc.DrawText(CString(u" ") + db.GetFieldName(i), box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc.FrameRect(box, &frame);
  }
  dc.SetBkMode(OPAQUE);
}

// A start of -1 removes the selection. Fields out of range are ignored here and in Mark, so
// callers need not check first.
void CRecordViewCtrl::Unmark(int field) {
  if (field >= 0 && field < static_cast<int>(m_pEditors.size()))
    m_pEditors[static_cast<size_t>(field)]->SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void CRecordViewCtrl::Mark(int field) {
  if (field >= 0 && field < static_cast<int>(m_pEditors.size()))
    m_pEditors[static_cast<size_t>(field)]->SendMessage(EM_SETSEL, 0, -1);
}

// An offset of 0 means there is no such record: the editors are emptied, the mark goes and no
// record is current.
void CRecordViewCtrl::LoadRecord(int nRecord) {
  CPDBDatabase& db = Database();
  DWORD offset = db.GetRecordOffset(static_cast<WORD>(nRecord));
  size_t fields = std::min<size_t>(db.m_nFieldCount, m_pEditors.size());
  if (offset == 0) {
    for (size_t i = 0; i < fields; ++i) m_pEditors[i]->SetWindowText(CString());
    Unmark(m_nCurrentField);
    m_nCurrentRecord = -1;
    return;
  }
  // A stored value that is no calendar date or time (month 0, hour 25) shows
  // as none, not as what the picker held before.
  auto showTime = [](CWnd& picker, const SYSTEMTIME& time) {
    if (!picker.SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)))
      picker.SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0);
  };
  for (size_t i = 0; i < fields; ++i) {
    auto field = static_cast<WORD>(i);
    CWnd& editor = *m_pEditors[i];
    switch (FieldTypeOf(m_pFieldTypes[i]).typeClass) {
      // The reads start at the file position, so each one needs its own seek directly before it.
      case TypeClass::kTimestamp: {
        SYSTEMTIME time{};
        db.Seek(db.GetFieldPosition(offset, field), CFile::begin);
        db.ReadTimestamp(time);
        showTime(editor, time);
        break;
      }
      case TypeClass::kTime: {
        BYTE hm[2] = {};
        db.Seek(db.GetFieldPosition(offset, field), CFile::begin);
        db.ReadTime(hm);
        SYSTEMTIME time{};
        // A stored time has no date, and a picker refuses a SYSTEMTIME without a valid one; any
        // real day will do.
        time.wYear = 2002, time.wMonth = 1, time.wDay = 1, time.wHour = hm[0], time.wMinute = hm[1];
        showTime(editor, time);
        break;
      }
      case TypeClass::kDate: {
        PDBDate date;
        db.Seek(db.GetFieldPosition(offset, field), CFile::begin);
        db.ReadDate(date);
        SYSTEMTIME time{};
        time.wYear = date.year, time.wMonth = date.month, time.wDay = date.day;
        showTime(editor, time);
        break;
      }
      case TypeClass::kTruth: {
        bool isTrue = db.GetFieldText(offset, field, FieldText::kFull) == CString(u"TRUE");
        editor.SendMessage(CB_SETCURSEL, isTrue ? 1 : 0);
        break;
      }
      default: editor.SetWindowText(db.GetFieldText(offset, field, FieldText::kFull)); break;
    }
  }
  // Values read across another program's change would be shown as one
  // record. (The edit dialog's save checks the file itself.)
  if (m_bReadOnly) db.ConfirmUnchanged();
  if (m_bReadOnly) {
    Unmark(m_nCurrentField);
    m_nCurrentField = 0;
    Mark(0);
  } else {
    // The form takes the focus first and keeps it if there is no current editor to pass it to.
    SetFocus();
    if (m_nCurrentField >= 0 && m_nCurrentField < static_cast<int>(m_pEditors.size()))
      m_pEditors[static_cast<size_t>(m_nCurrentField)]->SetFocus();
  }
  m_nCurrentRecord = nRecord;
}

// In edit mode the field must be a valid index, since it is used unchecked. In read-only mode the
// focus does not move.
void CRecordViewCtrl::MoveToField(int field) {
  Unmark(m_nCurrentField);
  m_nCurrentField = field;
  if (m_bReadOnly)
    Mark(field);
  else
    m_pEditors[static_cast<size_t>(field)]->SetFocus();
}

// Scrolls no further than needed. In a view 100 high at position 0, a field from 90 to 110 scrolls
// to 10. A field from 90 to 240 is taller than the view, so it scrolls to 90 and shows its top.
void CRecordViewCtrl::ScrollToField(int field) {
  int top = 0;
  for (int i = 0; i < field; ++i) top += RowHeight(i);
  const int bottom = top + RowHeight(field);
  CRect client;
  GetClientRect(&client);
  if (top < m_nScrollPos)
    ScrollTo(top);
  else if (bottom > m_nScrollPos + client.Height())
    ScrollTo(std::min(top, bottom - client.Height()));
}

BOOL CRecordViewCtrl::PreTranslateMessage(MSG* msg) {
  if (m_bReadOnly || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return FALSE;
  const int n = static_cast<int>(m_pEditors.size());
  if (n == 0) return FALSE;
  const bool back = (static_cast<unsigned>(msg->lParam) & ui::kModShift) != 0;
  // Wraps both ways: with 5 fields, Shift+Tab on field 0 gives -1, then 4 after adding n, and Tab
  // on field 4 gives 0. Without the added n the remainder would stay negative.
  const int field = ((m_nCurrentField + (back ? -1 : 1)) % n + n) % n;
  ScrollToField(field);
  MoveToField(field);
  return TRUE;
}

// m_pOrder gives the record at a place and m_pPositions the place of a record. They are used only
// while m_pPositions has one entry per record; if the counts differ, steps follow the file's
// order.
void CRecordViewCtrl::StepRecord(int delta) {
  const int count = Database().GetRecordCount();
  // Steps go through places in the order shown, the file's when none is set;
  // a record the order does not show stands before its first place.
  const bool ordered = m_pOrder && m_pPositions && static_cast<int>(m_pPositions->size()) == count &&
                       m_pOrder->size() <= m_pPositions->size();
  const int places = ordered ? static_cast<int>(m_pOrder->size()) : count;
  int place = m_nCurrentRecord;
  if (ordered) {
    place = m_nCurrentRecord >= 0 && m_nCurrentRecord < count ? (*m_pPositions)[static_cast<size_t>(m_nCurrentRecord)]
                                                              : -1;
    // From such a record a step forward goes to place 0, and a step back does nothing.
    if (place >= places) place = -1;
  }
  // Stops at both ends without wrapping. With no places to go to, a forward step compares -1 with
  // -1 and returns as well.
  if (delta < 0 ? place <= 0 : place >= places - 1) return;
  const int nextPlace = place + delta;
  LoadRecord(ordered ? (*m_pOrder)[static_cast<size_t>(nextPlace)] : nextPlace);
  // Sent after loading, so the parent hears of the record once it is the current one.
  SendCommand(IDK_RECORD_SHOWN);
}

void CRecordViewCtrl::SendCommand(UINT id) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, id, 0);
}

// Receives the form's own key releases and the arrow releases its editors pass on. In read-only
// mode, Up on the first field and Down on the last go to the neighbouring record, where LoadRecord
// starts at the first field again; in edit mode they stay put.
void CRecordViewCtrl::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
  bool any = m_nEditorCount > 0;
  switch (vk) {
    case VK_UP:
      if (!any) break;
      if (m_nCurrentField > 0) {
        // Scrolling comes first because OnVScroll focuses the form; MoveToField then hands the
        // focus to the editor in edit mode.
        OnVScroll(SB_LINEUP, 0, nullptr);
        MoveToField(m_nCurrentField - 1);
      } else if (m_bReadOnly) {
        StepRecord(-1);
      }
      break;
    case VK_DOWN:
      if (!any) break;
      if (m_nCurrentField < m_nEditorCount - 1) {
        OnVScroll(SB_LINEDOWN, 0, nullptr);
        MoveToField(m_nCurrentField + 1);
      } else if (m_bReadOnly) {
        StepRecord(1);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (m_bReadOnly)
        StepRecord(vk == VK_LEFT ? -1 : 1);
      else if (m_nCurrentField >= 0 && m_nCurrentField < static_cast<int>(m_pEditors.size()))
        m_pEditors[static_cast<size_t>(m_nCurrentField)]->SetFocus();
      break;
    default:
      if (UINT command = FormKeyCommand(vk, !m_bReadOnly)) SendCommand(command);
      break;
  }
  CWnd::OnKeyUp(vk, repeat, flags);
}

void CRecordViewCtrl::OnEditorClicked(CWnd* editor) {
  for (size_t i = 0; i < m_pEditors.size(); ++i) {
    if (m_pEditors[i].get() != editor) continue;
    if (m_bReadOnly) {
      // The click may have focused the editor, and the read-only form needs the keys itself.
      // Without a loaded record no field gets marked.
      SetFocus();
      if (m_nCurrentRecord >= 0) MoveToField(static_cast<int>(i));
    } else {
      MoveToField(static_cast<int>(i));
    }
    return;
  }
}

LRESULT CRecordViewCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_LBUTTONDOWN) {
    // The casts to short keep the sign of coordinates left of or above the form.
    CPoint pt(static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
              static_cast<short>(HIWORD(static_cast<WPARAM>(lParam))));
    for (const auto& editor : m_pEditors)
      if (editor->IsWindowVisible() && editor->GetRectInParent().PtInRect(pt)) {
        OnEditorClicked(editor.get());
        break;
      }
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
