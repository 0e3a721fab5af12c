#include <cstring>

#include "browse/field_editors.h"
#include "browse_form_fixture.h"

namespace {

using testing_pdb::Bytes;
using testing_pdb::PdbBuilder;
using testing_pdb::Record;
using testing_pdb::Text;
using testing_pdb::U16;
using testing_pdb::U8;

// Packs a calendar date into the two bytes of a date field. The rest of the structure stays zero.
Bytes Date(int y, int m, int d) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(m), st.wDay = static_cast<WORD>(d);
  return U16(EncodeDate(st));
}
// Hour first, then minute, one byte each and unchecked: 14:05 becomes the bytes 14 and 5.
Bytes Time(int h, int m) { return {static_cast<unsigned char>(h), static_cast<unsigned char>(m)}; }

// Six fields of every editor kind, four records.
PdbBuilder People() {
  PdbBuilder pdb;
  pdb.name = "People";
  // The tests address fields by position, from 0 for Name to 5 for Active, so a changed order or a
  // new field shifts their screen rows and expected texts.
  pdb.fields = {{PDB_TEXT, "Name", 40}, {PDB_DOUBLE, "Age", 8},      {PDB_DATE, "Born", 2},
                {PDB_TIME, "Alarm", 2}, {PDB_TIMESTAMP, "Seen", 16}, {PDB_BOOLEAN, "Active", 1}};
  const char* names[] = {"Alice", "Bob", "Caf\xe9", "Dora"};
  // Values grow with the index so that a wrong record shows up in a check. Record 1 is Bob, 31, 16
  // March 2007, 14:06, active; record 2 has 14:07 and is inactive.
  for (int i = 0; i < 4; ++i)
    pdb.records.push_back(Record({Text(names[i]), testing_pdb::Double(30 + i), Date(2007, 3, 15 + i), Time(14, 5 + i),
                                  testing_pdb::Timestamp(2010, 12, 31, 23, 59, 0), U8(i % 2)}));
  return pdb;
}

// The field whose editor shows a selection (read-only marking), -1 for none.
int MarkedField(const CRecordViewCtrl& form) {
  int marked = -1;
  for (size_t i = 0; i < form.m_pEditors.size(); ++i) {
    auto* edit = dynamic_cast<CEdit*>(form.m_pEditors[i].get());
    // Reset for each editor, so one that is not a CEdit counts as unmarked. A bare caret has equal
    // ends and does not count either.
    int start = 0, end = 0;
    if (edit) edit->GetSel(start, end);
    if (end > start) {
      EXPECT_EQ(marked, -1) << "two fields marked";
      marked = static_cast<int>(i);
    }
  }
  return marked;
}

// A one-line row of the form at 40 columns: the label box, then the editor box.
std::string Row(const std::string& label, const std::string& value, int valueCells = -1) {
  // The size is in UTF-8 bytes, which equals cells only for ASCII. "Café" has 5 bytes but 4 cells,
  // so its caller passes 4. The boxes add up to 12 + 28 = 40 cells, so a label may take at most 10
  // and a value at most 26.
  if (valueCells < 0) valueCells = static_cast<int>(value.size());
  return "[" + label + std::string(10 - label.size(), ' ') + "][" + value + std::string(26 - valueCells, ' ') + "]";
}

std::string EditorText(const CRecordViewCtrl& form, int field) {
  // The index is not checked; it must be that of an existing editor.
  return form.m_pEditors[static_cast<size_t>(field)]->GetWindowTextString().ToUtf8();
}

using ReadOnlyForm = FormTest;

TEST_F(ReadOnlyForm, ShowsLabelsAndDisplayTextsAndMarksFieldZero) {
  Open(People());
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(2); };
  dev.Then([&] {
    const CRecordViewCtrl& form = host.form;
    EXPECT_EQ(form.m_nCurrentRecord, 2);
    EXPECT_EQ(MarkedField(form), 0);
    for (int f = 0; f < 6; ++f) {
      // Compares two truth values that must differ: field 0 must not be a CNumericalEdit, and
      // fields 1 to 5 must be, whatever their database type.
      EXPECT_NE(dynamic_cast<CNumericalEdit*>(form.m_pEditors[f].get()) != nullptr, f == 0) << f;
      EXPECT_EQ(EditorText(form, f), Display(2, f)) << f;
    }
    // Row 2 is the first field: a 12-cell label box, the editor to the right edge (no scroll bar needed).
    EXPECT_EQ(dev.Row(2), Row("Name", "Café", 4));  // stored as the Latin-1 byte 0xE9
    EXPECT_EQ(dev.Row(3), Row("Age", Display(2, 1)));
    EXPECT_EQ(dev.Row(7), Row("Active", "FALSE"));
    EXPECT_EQ(dev.CellAt(3, 2).bg, RGB(234, 234, 234));
    EXPECT_EQ(dev.CellAt(13, 2).bg, ui::kHighlightColor);  // the marked text
    EXPECT_EQ(dev.CellAt(13, 3).bg, ui::kWindowColor);
    EXPECT_FALSE(form.m_scrollBar.IsWindowVisible());
    // Six rows of 20 pixels. The form has 13 screen lines, 260 pixels, so everything fits and the
    // bar stays hidden.
    EXPECT_EQ(form.m_nContentHeight, 120);
  });
  dev.Key(VK_ESCAPE);
  EXPECT_EQ(host.DoModal(), IDCANCEL);
}

TEST_F(ReadOnlyForm, ArrowsMoveBetweenFieldsAndRecordsAndKeysSendCommands) {
  Open(People());
  struct {
    const char* name;
    std::vector<UINT> keys;
    int record;
    int field;
    // Expected ids in the order sent. 105 goes out once for each change of record, not for a move
    // between fields or for LoadRecord itself.
    std::vector<UINT> commands;
  } cases[] = {
      {"down twice", {VK_DOWN, VK_DOWN}, 1, 2, {}},
      {"up from field 2", {VK_DOWN, VK_DOWN, VK_UP}, 1, 1, {}},
      {"down past the last field", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 2, 0, {105}},
      {"up on field 0", {VK_UP}, 0, 0, {105}},
      {"left and right", {VK_RIGHT, VK_RIGHT, VK_LEFT}, 2, 0, {105, 105, 105}},
      {"right on the last record", {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}, 3, 0, {105, 105}},
      {"digits and letters",
       {'1', 'W', '2', 'E', '3', 'R', '4', 'S', '5', 'D', '6', 'F', '7', 'Z', '8', 'X', '9', 'C', VK_F3, '0', 'Q'},
       1,
       0,
       {109, 109, 110, 110, 111, 111, 113, 113, 114, 114, 112, 112, 106, 106, 107, 107, 108, 108, 119}},
  };
  // Each case starts on record 1 with field 0 marked. Six Downs use five to reach field 5, and the
  // sixth opens record 2 at field 0. Four Rights send only two 105s, because record 3 is the last.
  // Of the 21 keys in the final case, '0' and 'Q' send nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormHost host(&tpl, true);
    host.init = [](FormHost& h) { h.form.LoadRecord(1); };
    for (UINT vk : c.keys) dev.Key(vk);
    dev.Then([&] {
      EXPECT_EQ(host.form.m_nCurrentRecord, c.record);
      EXPECT_EQ(host.form.m_nCurrentField, c.field);
      // In read-only mode the arrows move the marking while the focus stays on the form, which is
      // how the form goes on receiving the command keys.
      EXPECT_EQ(MarkedField(host.form), c.field);
      EXPECT_EQ(EditorText(host.form, 0), Display(c.record, 0));
      EXPECT_TRUE(host.form.HasFocus());
    });
    dev.Key(VK_ESCAPE);
    EXPECT_EQ(host.DoModal(), IDCANCEL);
    // Escape does not appear here, since the host records only ids from 105 to 119.
    EXPECT_EQ(host.commands, c.commands);
  }
  // Left on the first record does nothing.
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  dev.Key(VK_LEFT).Key(VK_ESCAPE);
  host.DoModal();
  EXPECT_EQ(host.form.m_nCurrentRecord, 0);
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(ReadOnlyForm, MissingRecordEmptiesTheFormAndRightShowsTheFirst) {
  Open(People());
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) {
    // Fills the editors first, so that the empty texts checked below prove that loading -1 cleared
    // them.
    h.form.LoadRecord(3);
    h.form.LoadRecord(-1);
  };
  dev.Then([&] {
    EXPECT_EQ(host.form.m_nCurrentRecord, -1);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(EditorText(host.form, f), "") << f;
    EXPECT_EQ(MarkedField(host.form), -1);
  });
  dev.Key(VK_RIGHT).Then([&] {
    // From -1 the next record is 0, and this counts as a change of record, hence the single 105
    // below.
    EXPECT_EQ(host.form.m_nCurrentRecord, 0);
    EXPECT_EQ(EditorText(host.form, 0), "Alice");
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
  EXPECT_EQ(host.commands, std::vector<UINT>{105});
}

TEST_F(ReadOnlyForm, ADatabaseWithoutFieldsHasNoEditorsAndKeysDoNoHarm) {
  PdbBuilder pdb;
  // Two records without any data, so there is still a record to move to although there is no field
  // to show.
  pdb.records = {Record({}), Record({})};
  Open(pdb);
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  dev.Keys({VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT}).Then([&] {
    EXPECT_TRUE(host.form.m_pEditors.empty());
    EXPECT_EQ(host.form.m_nContentHeight, 0);
    EXPECT_EQ(host.form.m_nCurrentRecord, 0);
    EXPECT_EQ(dev.Row(2), "");
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
  // Four keys but two changes of record: one away from record 0 and one back to it.
  EXPECT_EQ(host.commands, (std::vector<UINT>{105, 105}));
}

TEST_F(ReadOnlyForm, AClickOnAFieldMarksIt) {
  Open(People());
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  // Cell 20 lies in the editor box, which starts at cell 12. Screen row 2 is field 0, so row 5 is
  // field 3.
  dev.Click(20, 5).Then([&] {
    EXPECT_EQ(host.form.m_nCurrentField, 3);
    EXPECT_EQ(MarkedField(host.form), 3);
    EXPECT_TRUE(host.form.HasFocus());
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

// Three-line TEXT rows in a short terminal: the form scrolls.
class ScrolledForm : public FormTest {
 protected:
  ScrolledForm() : FormTest(40, 8) {}
  void SetUp() override {
    platform::Registry& reg = platform::Registry::Current();
    std::u16string key = u"Software\\Microsoft\\DBPref";
    reg.CreateKey(key, nullptr);
    // Copies the number's four bytes, in the machine's own order, into a registry value.
    auto dword = [](DWORD v) {
      platform::RegValue value{REG_DWORD, std::vector<BYTE>(4)};
      std::memcpy(value.data.data(), &v, 4);
      return value;
    };
    reg.SetValue(key, u"DV101", dword(1));
    reg.SetValue(key, u"DP102", dword(2));
    // 60 pixels are three text lines of 20. The form adds 40 for the frame, so a TEXT row is 100
    // high. The value has to be set before a host creates its form.
    reg.SetValue(key, u"DRHT103", dword(60));
    PdbBuilder pdb;
    pdb.fields = {{PDB_TEXT, "A", 99}, {PDB_TEXT, "B", 99}, {PDB_TEXT, "C", 99}, {PDB_DOUBLE, "D", 8}};
    // Four lines of text in a field that shows three, so one line is hidden at any time.
    pdb.records = {Record({Text("one\ntwo\nthree\nfour"), Text("b"), Text("c"), testing_pdb::Double(1)})};
    Open(pdb);
  }
};

TEST_F(ScrolledForm, DownScrollsOneRowHeightPerStepAndTheBarShows) {
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  dev.Then([&] {
    // 3 x (60 + the frame's 40) + 20 = 320 pixels of rows in 100 (the
    // dialog's 6 lines less the strip).
    EXPECT_EQ(host.form.m_nContentHeight, 320);
    EXPECT_TRUE(host.form.m_scrollBar.IsWindowVisible());
    EXPECT_EQ(dev.Row(2), "┌──────────┐┌─────────────────────────┐▲");
    EXPECT_EQ(dev.Row(3), "│          ││one                      │█");
    EXPECT_EQ(dev.Row(6), "└──────────┘└─────────────────────────┘▼");
  });
  int want[] = {20, 40, 60};
  for (int pos : want) dev.Key(VK_DOWN).Then([&, pos] { EXPECT_EQ(host.form.m_nScrollPos, pos); });
  dev.Then([&] {
    EXPECT_EQ(host.form.m_nCurrentField, 3);
    EXPECT_EQ(host.form.m_scrollBar.GetScrollPos(), 60);
    // Rows scrolled off the top are clipped to the form, not drawn over the
    // strip above it. Field A, no longer current, shows its start: its third
    // line, and a mark for the fourth.
    EXPECT_EQ(dev.Row(1), "");
    EXPECT_EQ(dev.Row(2), "│          ││three …                  │▲");
    EXPECT_EQ(dev.Row(3), "└──────────┘└─────────────────────────┘█");
  });
  // The wheel moves the view only; a taller terminal shows everything without the bar.
  dev.Wheel(5, 4, 2).Then([&] {
    EXPECT_EQ(host.form.m_nScrollPos, 20);
    EXPECT_EQ(host.form.m_nCurrentField, 3);
  });
  dev.Wheel(5, 4, -9).Then([&] { EXPECT_EQ(host.form.m_nScrollPos, 200); });
  dev.Resize(50, 20).Then([&] {
    EXPECT_EQ(host.form.m_nScrollPos, 0);
    EXPECT_FALSE(host.form.m_scrollBar.IsWindowVisible());
    EXPECT_EQ(dev.Row(2).size(), 50u * 3);  // box lines to the right edge
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

// A TEXT field of three rows' height shows three lines of text, the frame's
// rows on top of them, in both modes. (The edit form's caret, at the end of
// the text, keeps the last line in view.)
TEST_F(ScrolledForm, ATextFieldShowsAsManyLinesAsItsHeightPreferenceGives) {
  for (bool readOnly : {true, false}) {
    FormHost host(&tpl, readOnly);
    host.init = [](FormHost& h) { h.form.LoadRecord(0); };
    dev.Then([&] {
      EXPECT_EQ(host.form.m_nTextRowHeight, 100);
      EXPECT_EQ(dev.Row(2), "┌──────────┐┌─────────────────────────┐▲");
      std::vector<std::string> lines = readOnly ? std::vector<std::string>{"one", "two", "three"}
                                                : std::vector<std::string>{"two", "three", "four"};
      for (int i = 0; i < 3; ++i) {
        const std::string row = dev.Row(3 + i);
        // Skips the two frame characters, three bytes each, to reach the editor's text. The space
        // after the line shows that nothing follows it.
        EXPECT_EQ(row.substr(row.find("││") + 6, lines[i].size() + 1), lines[i] + " ") << row;
      }
      // Byte 3 is the first cell after the left frame character, and row 4 is the middle of the
      // box's rows 2 to 6.
      EXPECT_EQ(dev.Row(4).find("A"), 3u) << "the label in the middle of its box";
      EXPECT_EQ(dev.Row(6), "└──────────┘└─────────────────────────┘▼");
    });
    dev.Key(VK_ESCAPE);
    host.DoModal();
  }
}

TEST_F(ScrolledForm, ClicksOnTheBarScrollAndTakeTheFocus) {
  FormHost host(&tpl, true);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  // Column 39 is the bar and row 6 its lower arrow, which scrolls one step of 20.
  dev.Click(39, 6).Then([&] { EXPECT_EQ(host.form.m_nScrollPos, 20); });
  // Between the arrows a click moves by the form's visible height: 20 + 100 = 120.
  dev.Click(39, 5).Then([&] { EXPECT_EQ(host.form.m_nScrollPos, 120); });  // page down
  // The upper arrow takes one step back, from 120 to 100.
  dev.Click(39, 2).Then([&] {
    EXPECT_EQ(host.form.m_nScrollPos, 100);
    EXPECT_TRUE(host.form.HasFocus());
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

class HighDpiForm : public FormTest {
 protected:
  HighDpiForm() : FormTest(80, 16, 192) {}
};

TEST_F(HighDpiForm, LengthsScaleWithTheScreen) {
  Open(People());
  FormHost host(&tpl, true);
  // No record is loaded: the layout comes from the fields and the screen alone. At 192 DPI, twice
  // 96, a row is 40 pixels high instead of 20, and six rows make 240.
  dev.Then([&] {
    EXPECT_EQ(host.form.m_nLabelWidth, 140);
    EXPECT_EQ(host.form.m_nScrollBarWidth, 16);
    EXPECT_EQ(host.form.m_nRowHeight, 40);
    EXPECT_EQ(host.form.m_nTextRowHeight, 40);
    EXPECT_EQ(host.form.m_nContentHeight, 240);
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

using EditForm = FormTest;

TEST_F(EditForm, EachTypeGetsItsEditorWithTheStoredValue) {
  Open(People());
  FormHost host(&tpl, false);
  host.init = [](FormHost& h) { h.form.LoadRecord(1); };
  dev.Then([&] {
    const CRecordViewCtrl& form = host.form;
    EXPECT_NE(dynamic_cast<CMyEdit*>(form.m_pEditors[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CNumericalEdit*>(form.m_pEditors[1].get()), nullptr);
    auto* born = dynamic_cast<CMyDateTimeCtrl*>(form.m_pEditors[2].get());
    auto* alarm = dynamic_cast<CMyDateTimeCtrl*>(form.m_pEditors[3].get());
    auto* seen = dynamic_cast<CMyDateTimeCtrl*>(form.m_pEditors[4].get());
    auto* active = dynamic_cast<CMyCombo*>(form.m_pEditors[5].get());
    // A failed cast gives null, so this must come before the pointers are used. It leaves only
    // this step; the queued Escape still closes the dialog.
    ASSERT_TRUE(born && alarm && seen && active);
    EXPECT_EQ(born->GetText().ToUtf8(), "16-March-2007");
    EXPECT_EQ(alarm->GetText().ToUtf8(), "02:06 PM");
    SYSTEMTIME t{};
    alarm->GetTime(t);
    // The field stores just hour and minute, so the picker fills in 1 January 2002 and zero
    // seconds.
    EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
              std::vector<int>({2002, 1, 1, 14, 6, 0}));
    EXPECT_EQ(seen->GetText().ToUtf8(), "31-Dec-2010 11:59 PM");
    EXPECT_EQ(active->GetCurSel(), 1);
    EXPECT_EQ(EditorText(form, 0), "Bob");
    EXPECT_TRUE(form.m_pEditors[0]->HasFocus());
    EXPECT_EQ(dev.Row(4), Row("Born", "16-March-2007"));
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

TEST_F(EditForm, EditorsTakeTheirKeysThenTheFormMovesOn) {
  Open(People());
  FormHost host(&tpl, false);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  // Text: typing stays, Down leaves; the number field refuses what is not part of a number.
  dev.Type("!").Key(VK_DOWN).Then([&] { EXPECT_EQ(host.FocusedEditor(), 1); });
  // The field refuses the "a", the comma, the plus and the space, and keeps "-1.5". The backspace,
  // sent straight to the editor, then removes the 5.
  dev.Type("a,+ -1.5").Then([&] { host.form.m_pEditors[1]->SendMessage(WM_CHAR, VK_BACK); });
  dev.Then([&] { EXPECT_EQ(EditorText(host.form, 1), Display(0, 1) + "-1."); });
  // The picker: Left/Right stay in it and move between parts; Up steps the part, then leaves.
  dev.Key(VK_DOWN).Keys({VK_RIGHT, VK_LEFT, VK_RIGHT}).Then([&] { EXPECT_EQ(host.FocusedEditor(), 2); });
  // One Down does two things: it steps March back to February and moves the focus to the next
  // field.
  dev.Key(VK_DOWN).Then([&] {
    EXPECT_EQ(host.FocusedEditor(), 3);
    EXPECT_EQ(dynamic_cast<CDateTimeCtrl*>(host.form.m_pEditors[2].get())->GetText().ToUtf8(), "15-February-2007");
  });
  // Digits type into a picker part, not as commands.
  dev.Keys({'0', '9'}).Then([&] {
    EXPECT_EQ(dynamic_cast<CDateTimeCtrl*>(host.form.m_pEditors[3].get())->GetText().ToUtf8(), "09:05 PM");
  });
  // The TRUE/FALSE list: arrows stay in the open list, and leave again once it is closed.
  dev.Keys({VK_DOWN, VK_DOWN}).Then([&] { EXPECT_EQ(host.FocusedEditor(), 5); });
  // Enter opens the list. Down, Up, Down then takes the selection from 0 to 1, back, and to 1
  // again without leaving the field.
  dev.Keys({VK_RETURN, VK_DOWN, VK_UP, VK_DOWN}).Then([&] {
    EXPECT_EQ(host.FocusedEditor(), 5);
    EXPECT_TRUE(dynamic_cast<CMyCombo*>(host.form.m_pEditors[5].get())->GetDroppedState());
  });
  // Enter closes the list and keeps selection 1. The next Up moves the focus and leaves that
  // choice alone.
  dev.Keys({VK_RETURN, VK_UP}).Then([&] {
    EXPECT_EQ(host.FocusedEditor(), 4);
    EXPECT_EQ(dynamic_cast<CComboBox*>(host.form.m_pEditors[5].get())->GetCurSel(), 1);
  });
  // Up at the first field stays there; no key typed into an editor became a command.
  dev.Keys({VK_UP, VK_UP, VK_UP, VK_UP, VK_UP, VK_UP}).Then([&] { EXPECT_EQ(host.FocusedEditor(), 0); });
  dev.Key(VK_ESCAPE);
  host.DoModal();
  EXPECT_TRUE(host.commands.empty());
}

// Tab and Shift+Tab go from editor to editor, round the ends, and leave every
// value as it was; a picker or a drop-down list passed on the way included.
TEST_F(EditForm, TabAndShiftTabMoveBetweenEditorsAndChangeNoValue) {
  Open(People());
  FormHost host(&tpl, false);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  // Reads each kind of editor in its own way: a picker by its shown text, a list by its selected
  // index, the others by their window text.
  auto values = [&] {
    std::vector<std::string> out;
    for (const auto& editor : host.form.m_pEditors) {
      if (auto* picker = dynamic_cast<CDateTimeCtrl*>(editor.get()))
        out.push_back(picker->GetText().ToUtf8());
      else if (auto* combo = dynamic_cast<CComboBox*>(editor.get()))
        out.push_back(std::to_string(combo->GetCurSel()));
      else
        out.push_back(editor->GetWindowTextString().ToUtf8());
    }
    return out;
  };
  std::vector<std::string> before;
  // Taken as a queued step because the editors exist only while the dialog runs.
  dev.Then([&] { before = values(); });
  for (int want : {1, 2, 3, 4, 5, 0}) {
    dev.Key(VK_TAB).Then([&, want] {
      EXPECT_EQ(host.FocusedEditor(), want);
      EXPECT_EQ(host.form.m_nCurrentField, want);
    });
  }
  for (int want : {5, 4, 3, 2}) {
    dev.Key(VK_TAB, ui::kModShift).Then([&, want] {
      EXPECT_EQ(host.FocusedEditor(), want);
      EXPECT_EQ(host.form.m_nCurrentField, want);
    });
  }
  // A part chosen in the picker, then Tab: still nothing changes.
  dev.Key(VK_RIGHT).Key(VK_TAB).Then([&] {
    EXPECT_EQ(host.FocusedEditor(), 3);
    EXPECT_EQ(values(), before);
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(EditForm, MultiLineTextMovesTheCaretBeforeTheFormMoves) {
  PdbBuilder pdb;
  pdb.fields = {{PDB_DOUBLE, "N", 8}, {PDB_TEXT, "T", 99}, {PDB_DOUBLE, "M", 8}};
  pdb.records = {Record({testing_pdb::Double(1), Text("ab\ncd"), testing_pdb::Double(2)})};
  Open(pdb);
  FormHost host(&tpl, false);
  host.init = [](FormHost& h) { h.form.LoadRecord(0); };
  // Filled in by the first step and used by the later ones, so it is declared outside them.
  auto* text = static_cast<CEdit*>(nullptr);
  dev.Key(VK_DOWN).Then([&] {
    text = dynamic_cast<CEdit*>(host.form.m_pEditors[1].get());
    ASSERT_TRUE(text && text->HasFocus());
    text->SetSel(6, 6);  // "ab\r\ncd": the end of the second line
  });
  dev.Key(VK_UP).Then([&] {
    // From 6, the end of "cd", to 2, the end of "ab". The same key press then moves the focus to
    // field 0.
    EXPECT_EQ(text->GetCaretPos(), 2);  // the caret went up first
    EXPECT_TRUE(host.form.m_pEditors[0]->HasFocus());
  });
  dev.Key(VK_ESCAPE);
  host.DoModal();
}

TEST_F(EditForm, FormKeysInEditModeSendOnlyTheirCommands) {
  Open(People());
  FormHost host(&tpl, false);
  // Puts the focus on the form itself, since keys typed into an editor do not become commands.
  host.init = [](FormHost& h) { h.form.SetFocus(); };
  dev.Keys({'1', '4', '5', '6', '7', VK_F3});
  dev.Key(VK_ESCAPE);
  host.DoModal();
  // '4', '5', '6' and F3 send their ids. '1' and '7', which send 109 and 106 in read-only mode,
  // send nothing here.
  EXPECT_EQ(host.commands, (std::vector<UINT>{113, 114, 112, 119}));
}

}  // namespace
