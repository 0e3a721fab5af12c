// The record browser with the form: Change View both ways, the strip above
// the form, moving in the form, and the form view as the starting view.
#include "browse/field_editors.h"
#include "browse_fixture.h"

namespace {

// Each test queues keys and checks on dev before calling DoModal, which then runs them in order.
// The checks therefore see the dialog alive, and dlg must be declared before the script that
// captures it.
class BrowseForm : public BrowseTest {
 protected:
  BrowseForm() : BrowseTest(40, 16) {}

  // The field whose editor shows its text selected, -1 for none.
  static int Marked(const CRecordViewCtrl& form) {
    for (size_t i = 0; i < form.m_pEditors.size(); ++i) {
      int start = 0, end = 0;
      // An editor that is no CEdit leaves start and end at 0 and is passed over. An edit with no
      // text has no range to select, so it counts as unmarked too.
      if (auto* edit = dynamic_cast<CEdit*>(form.m_pEditors[i].get())) edit->GetSel(start, end);
      if (end > start) return static_cast<int>(i);
    }
    return -1;
  }
  static std::string Value(const CRecordViewCtrl& form, int field) {
    return form.m_pEditors[static_cast<size_t>(field)]->GetWindowTextString().ToUtf8();
  }
};

TEST_F(BrowseForm, ChangeViewCarriesTheRecordAndFieldBothWays) {
  MakeLetters(3, 5);
  CViewDlg dlg;
  dev.Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT}).Key('7').Then([&] {
    const CRecordViewCtrl& form = dlg.m_recordView;
    EXPECT_FALSE(dlg.m_bGridShown);
    EXPECT_FALSE(dlg.m_grid.IsWindowVisible());
    EXPECT_TRUE(form.HasFocus());
    EXPECT_EQ(form.m_nCurrentRecord, 3);
    EXPECT_EQ(form.m_nCurrentField, 2);
    EXPECT_EQ(Marked(form), 2);
    EXPECT_EQ(Value(form, 0), "A4");
    EXPECT_EQ(dev.Row(1), "Letters : Record 4 of 5");
    EXPECT_EQ(dev.Row(2).substr(0, 15), "[A         ][A4");
    // Field A is drawn on row 2, so field C is on row 4. Its label takes cells 0 to 11 and the
    // bracket cell 12, which makes 13 the first cell of the value.
    EXPECT_EQ(dev.CellAt(13, 4).bg, ui::kHighlightColor) << "field C marked";
    int field = -1;
    EXPECT_EQ(dlg.GetCurrentPosition(field), 3);
    EXPECT_EQ(field, 2);
  });
  // Up to field 1, then Down past the last field to the next record, and back to the grid.
  dev.Keys({VK_UP, VK_DOWN, VK_DOWN}).Then([&] {
    EXPECT_EQ(dlg.m_recordView.m_nCurrentRecord, 4);
    EXPECT_EQ(dlg.m_recordView.m_nCurrentField, 0);
    EXPECT_EQ(dev.Row(1), "Letters : Record 5 of 5");
  });
  // Left goes back from record 4 to record 3, and Down moves from field 0 to field 1, so the grid
  // must open at row 3, column 1.
  dev.Keys({VK_LEFT, VK_DOWN}).Key('Z').Then([&] {
    EXPECT_TRUE(dlg.m_bGridShown);
    EXPECT_TRUE(dlg.m_grid.HasFocus());
    EXPECT_EQ(dlg.m_grid.m_nCurrentRow, 3);
    EXPECT_EQ(dlg.m_grid.m_nCurrentColumn, 1);
    EXPECT_FALSE(dlg.m_recordView.IsWindowVisible());
    EXPECT_EQ(dev.Row(1).substr(0, 1), "A") << "the headings, no strip";
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseForm, TheFormViewPreferenceShowsTheFirstRecordAtOnce) {
  MakeLetters(2, 3);
  // Set before DoModal, because the starting view is already checked in the first step.
  app.m_nDefaultView = 1;
  CViewDlg dlg;
  dev.Then([&] {
    EXPECT_FALSE(dlg.m_bGridShown);
    EXPECT_EQ(dlg.m_recordView.m_nCurrentRecord, 0);
    EXPECT_EQ(Marked(dlg.m_recordView), 0);
    EXPECT_EQ(dev.Row(1), "Letters : Record 1 of 3");
    EXPECT_EQ(Value(dlg.m_recordView, 1), "B1");
  });
  // Last and First Record, and the detail message of the current field.
  dev.Key('6').Then([&] { EXPECT_EQ(dev.Row(1), "Letters : Record 3 of 3"); });
  dev.Key('S').Then([&] { EXPECT_EQ(dlg.m_recordView.m_nCurrentRecord, 0); });
  // Right moves to record 1 and Down to field 1, whose value is B2. The answer is queued ahead of
  // the Enter that opens the box.
  dev.Keys({VK_RIGHT, VK_DOWN}).Answer(IDOK).Key(VK_RETURN).Then([&] {
    ASSERT_EQ(dev.MessageBoxes().size(), 1u);
    EXPECT_EQ(dev.MessageBoxes()[0].text, CString(u"Column Name : B\n\nB2"));
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseForm, AFormWithoutARecordShowsRecordZero) {
  MakeLetters(2, 0);
  app.m_nDefaultView = 1;
  CViewDlg dlg;
  dev.Then([&] {
    // No record is index -1. The strip shows the index plus one, hence "Record 0 of 0".
    EXPECT_EQ(dlg.m_recordView.m_nCurrentRecord, -1);
    EXPECT_EQ(dev.Row(1), "Letters : Record 0 of 0");
    EXPECT_EQ(Value(dlg.m_recordView, 0), "");
    EXPECT_EQ(Marked(dlg.m_recordView), -1);
  });
  // To the grid and back: still no record, and the keys do no harm.
  dev.Keys({'7', '7', VK_RIGHT, VK_DOWN, '6', '4', VK_RETURN}).Then([&] {
    EXPECT_FALSE(dlg.m_bGridShown);
    EXPECT_EQ(dev.Row(1), "Letters : Record 0 of 0");
    EXPECT_TRUE(dev.MessageBoxes().empty());
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseForm, DeletingTheLastRecordInTheFormShowsTheNewLast) {
  MakeLetters(1, 3);
  app.m_nDefaultView = 1;
  CViewDlg dlg;
  // 6 goes to index 2, the last of three. Once that record is deleted index 2 no longer exists, so
  // the form must fall back to index 1, which holds A2.
  dev.Key('6').Answer(IDYES).Key('3').Then([&] {
    EXPECT_EQ(dlg.m_recordView.m_nCurrentRecord, 1);
    EXPECT_EQ(Value(dlg.m_recordView, 0), "A2");
    EXPECT_EQ(dev.Row(1), "Letters : Record 2 of 2");
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(BrowseForm, ResizingRelaysOutTheFormDownTo40By12) {
  MakeLetters(12, 2);
  app.m_nDefaultView = 1;
  CViewDlg dlg;
  dev.Resize(40, 12).Then([&] {
    const CRecordViewCtrl& form = dlg.m_recordView;
    CRect rc = form.GetRectInParent();
    // 40 columns of 6 pixels give the width of 240. The form starts below the 20 pixel strip and
    // is 180 pixels high, which is 9 lines of 20.
    EXPECT_EQ(rc, CRect(0, 20, 240, 200));
    EXPECT_TRUE(form.m_scrollBar.IsWindowVisible()) << "12 rows in 9 lines";
    EXPECT_TRUE(dev.Row(10).ends_with("▼")) << dev.Text();
  });
  dev.Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}).Then([&] {
    EXPECT_EQ(dlg.m_recordView.m_nCurrentField, 9);
    // Twelve rows of 20 pixels are 240 high and 180 are visible, so 60 is the furthest the form
    // can scroll.
    EXPECT_EQ(dlg.m_recordView.m_nScrollPos, 60);
  });
  // At 20 rows the twelve fields fit without scrolling, so the old offset of 60 must be dropped or
  // the first three fields would stay hidden.
  dev.Resize(60, 20).Then([&] {
    EXPECT_EQ(dlg.m_recordView.m_nScrollPos, 0);
    EXPECT_FALSE(dlg.m_recordView.m_scrollBar.IsWindowVisible());
    EXPECT_EQ(dev.Row(1), "Letters : Record 1 of 2");
  });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// A text with a line break, and one wider than its editor: without the
// focus an editor shows the start of its text and ends a cut one in "…", in
// the browser's form before and after the field was current, and in the
// record editor before and after the editor had the focus.
TEST_F(BrowseForm, AnEditorWithoutTheFocusShowsTheStartOfItsTextAndMarksACut) {
  MakeTable("letters.pdb", "Letters", {u"Note", u"Tail"},
            {{u"line1\nline2", u"The start of a long text past the edge END"}, {u"a", u"b"}});
  auto rowOf = [&](const std::string& label) {
    for (int y = 0; y < dev.Rows(); ++y) {
      if (dev.Row(y).starts_with("[" + label)) return dev.Row(y);
    }
    return std::string();
  };
  const std::string noteStart = "[Note      ][line1 …                   ]";
  const std::string tailStart = "[Tail      ][The start of a long text …]";
  auto startsAndCuts = [&] {
    EXPECT_EQ(rowOf("Note"), noteStart) << dev.Text();
    EXPECT_EQ(rowOf("Tail"), tailStart) << dev.Text();
  };
  CViewDlg dlg;
  dev.Key('7').Then(startsAndCuts);
  dev.Key(VK_DOWN).Then([&] { EXPECT_EQ(dlg.m_recordView.m_nCurrentField, 1); });
  dev.Key(VK_UP).Then(startsAndCuts);  // Tail was current: still its start
  // The record editor: the focused editor follows its caret, with no mark.
  dev.Key('2').Then([&] {
    EXPECT_EQ(rowOf("Note"), "[Note      ][line2                     ]") << dev.Text();
    EXPECT_EQ(rowOf("Tail"), tailStart) << dev.Text();
  });
  dev.Key(VK_TAB).Then([&] {
    EXPECT_EQ(rowOf("Note"), noteStart) << dev.Text();
    EXPECT_EQ(rowOf("Tail"), "[Tail      ][ast the edge END          ]") << dev.Text();  // its second line
  });
  dev.Key(VK_F2);  // Cancel
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
