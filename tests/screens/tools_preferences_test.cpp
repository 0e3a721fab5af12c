/*
 * Tests how four display preferences are loaded from and saved to the registry, and the dialog
 * that edits them. The store tests call the load and save functions against a registry that can
 * refuse writes. The dialog tests move values between the application object's members, the combo
 * boxes and that registry. Their key presses and checks are queued on the device first and run in
 * order inside DoModal, so whatever a queued check captures must outlive that call. One more test
 * goes through a registry file on disk, and the last uses a screen too short for the dialog.
 */
#include <cstring>
#include <map>

#include "design_tools_fixture.h"
#include "platform/core/numbers.h"
#include "tools/preferences.h"

namespace {

const std::u16string kKey = u"Software\\Microsoft\\DBPref";

// Copies v in the machine's own byte order. The type is only a label, so a case can store four
// good bytes under a type other than REG_DWORD.
platform::RegValue Dword(DWORD v, DWORD type = REG_DWORD) {
  platform::RegValue value{type, std::vector<BYTE>(4)};
  std::memcpy(value.data.data(), &v, 4);
  return value;
}

// Compares field by field with non-fatal checks, so one run reports each field that differs.
void ExpectValues(const PreferenceValues& got, const PreferenceValues& want) {
  EXPECT_EQ(got.defaultView, want.defaultView);
  EXPECT_EQ(got.decimalDigits, want.decimalDigits);
  EXPECT_EQ(got.textFieldHeight, want.textFieldHeight);
  EXPECT_EQ(got.columnWidth, want.columnWidth);
}

// The read order is DV101, DP102, DRHT103, DRHT104, and from the first failed read on the defaults
// 0, 2, 20, 50 stay. Digits are held to 0..9, height to 20..120 and width to 10..150, so -3, 999
// and 5 load as 0, 120 and 10. The view is not clamped: 7 stays 7.
TEST(PreferenceStore, LoadStopsAtTheFirstValueItCannotRead) {
  struct {
    const char* name;
    std::map<std::u16string, platform::RegValue> stored;
    PreferenceValues want;
  } cases[] = {
      {"empty key", {}, {0, 2, 20, 50}},
      {"only DV101", {{u"DV101", Dword(1)}}, {1, 2, 20, 50}},
      {"all four",
       {{u"DV101", Dword(1)}, {u"DP102", Dword(0)}, {u"DRHT103", Dword(120)}, {u"DRHT104", Dword(150)}},
       {1, 0, 120, 150}},
      // DP102 is missing: DRHT103 and DRHT104 are not read even though stored.
      {"gap", {{u"DV101", Dword(1)}, {u"DRHT103", Dword(80)}, {u"DRHT104", Dword(90)}}, {1, 2, 20, 50}},
      // Too big for the 4-byte buffer: the read fails there.
      {"wide value", {{u"DV101", Dword(1)}, {u"DP102", {REG_QWORD, std::vector<BYTE>(8, 1)}}}, {1, 2, 20, 50}},
      // The type is not looked at; a value out of range is held to the
      // dialog's nearest end, so no form is blank and no column all "…".
      {"any type, any range",
       {{u"DV101", Dword(7, REG_BINARY)},
        {u"DP102", Dword(static_cast<DWORD>(-3))},
        {u"DRHT103", Dword(999)},
        {u"DRHT104", Dword(5)}},
       {7, 0, 120, 10}},
      {"the ends of a DWORD",
       {{u"DV101", Dword(0)},
        {u"DP102", Dword(0x7fffffff)},
        {u"DRHT103", Dword(0x7fffffff)},
        {u"DRHT104", Dword(0x80000000)}},
       {0, 9, 120, 10}},
      {"between the entries",
       {{u"DV101", Dword(0)}, {u"DP102", Dword(3)}, {u"DRHT103", Dword(50)}, {u"DRHT104", Dword(55)}},
       {0, 3, 50, 55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRegistry registry;
    // Created even when the case stores nothing, so "empty key" tests a key without values; the
    // next test covers a key that does not exist.
    platform::Registry::Current().CreateKey(kKey, nullptr);
    for (const auto& [name, value] : c.stored) platform::Registry::Current().SetValue(kKey, name, value);
    ExpectValues(LoadPreferences(), c.want);
  }
}

TEST(PreferenceStore, NoKeyGivesDefaultsAndSaveCreatesItInWriteOrder) {
  TestRegistry registry;
  ExpectValues(LoadPreferences(), {0, 2, 20, 50});
  EXPECT_FALSE(registry.KeyExists(kKey)) << "loading must not create the key";

  EXPECT_TRUE(SavePreferences(1, 0, 120, 150));
  // Saving writes DRHT104 before DRHT103, the reverse of the order in which they are read. The
  // failure tests depend on this order.
  EXPECT_EQ(registry.attempts(), (std::vector<std::u16string>{u"DV101", u"DP102", u"DRHT104", u"DRHT103"}));
  EXPECT_EQ(registry.tree().Find(kKey, u"DV101")->type, REG_DWORD);
  EXPECT_EQ(registry.Dword(kKey, u"DRHT103"), 120u);
  ExpectValues(LoadPreferences(), {1, 0, 120, 150});

  EXPECT_TRUE(SavePreferences(0, 9, 20, 10));  // the key exists now: opened, not created
  ExpectValues(LoadPreferences(), {0, 9, 20, 10});
}

TEST(PreferenceStore, FailingWritesStopTheRest) {
  TestRegistry registry;
  registry.FailWritesOf(u"DRHT104");
  EXPECT_FALSE(SavePreferences(1, 5, 60, 70));
  // The refused write counts as an attempt, and DRHT103 after it is never tried.
  EXPECT_EQ(registry.attempts(), (std::vector<std::u16string>{u"DV101", u"DP102", u"DRHT104"}));
  EXPECT_EQ(registry.Dword(kKey, u"DP102"), 5u);  // written before the failure, and kept
  EXPECT_FALSE(registry.Dword(kKey, u"DRHT103").has_value());
  // Loading gets the two values that were written, then stops at the absent DRHT103, so height and
  // width are the defaults and not 60 and 70.
  ExpectValues(LoadPreferences(), {1, 5, 20, 50});

  TestRegistry locked;
  locked.FailKeyCreation();
  EXPECT_FALSE(SavePreferences(1, 5, 60, 70));
  // When the key cannot be created, saving gives up before it tries any value.
  EXPECT_TRUE(locked.attempts().empty());
}

class PreferencesDialog : public ScreenTest {
 protected:
  PreferencesDialog(int cols = 48, int rows = 20) : ScreenTest(cols, rows) {}
  void SetMembers(const PreferenceValues& v) {
    app.m_nDefaultView = v.defaultView;
    app.m_nDecimalDigits = v.decimalDigits;
    app.m_nTextFieldHeight = v.textFieldHeight;
    app.m_nColumnWidth = v.columnWidth;
  }
  PreferenceValues Members() const {
    return {app.m_nDefaultView, app.m_nDecimalDigits, app.m_nTextFieldHeight, app.m_nColumnWidth};
  }
  // The four combo boxes' shown texts, top to bottom.
  static std::vector<CString> Shown(CPreferences& dlg) {
    std::vector<CString> texts;
    for (CComboBox* combo :
         {&dlg.m_comboDefaultView, &dlg.m_comboDecimalDigits, &dlg.m_comboTextHeight, &dlg.m_comboColumnWidth}) {
      CString text;
      // Needs live controls with a selection, so call Shown from a queued step while the dialog
      // runs.
      combo->GetLBText(combo->GetCurSel(), text);
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(PreferencesDialog, FirstRunShowsDefaultsAndOkCreatesTheKey) {
  SetMembers(LoadPreferences());  // as the database list does at its start
  CPreferences dlg;
  dev.Then([&] {
    EXPECT_EQ(Shown(dlg), (std::vector<CString>{u"All At Once", u"2", u"20", u"50"}));
    for (const char* text : {"Default View :", "Decimal Digit To View :", "Text Field Height in Record View :",
                             "Column Width in Grid View :", "All At Once"}) {
      EXPECT_TRUE(ScreenShows(text)) << text << "\n" << dev.Text();
    }
    EXPECT_EQ(dev.Row(19).substr(0, 6), "F1 Ok ");
    EXPECT_NE(dev.Row(19).find("Cancel F2"), std::string::npos) << dev.Row(19);
    // The digits run from 0 to 9, the heights from 20 to 120 in steps of 20, and the widths from
    // 10 to 150 in steps of 10.
    EXPECT_EQ(dlg.m_comboDecimalDigits.GetCount(), 10);
    EXPECT_EQ(dlg.m_comboTextHeight.GetCount(), 6);
    EXPECT_EQ(dlg.m_comboColumnWidth.GetCount(), 15);
  });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(registry.attempts(), (std::vector<std::u16string>{u"DV101", u"DP102", u"DRHT104", u"DRHT103"}));
  ExpectValues(LoadPreferences(), {0, 2, 20, 50});
}

TEST_F(PreferencesDialog, ShowsTheMembersAndOkStoresTheChoices) {
  SetMembers({1, 0, 120, 150});
  // Stores values that differ from all four members, so a dialog filled from the registry would
  // fail the first check.
  SavePreferences(0, 2, 20, 50);  // the dialog shows the members, not the registry
  CPreferences dlg;
  dev.Then([&] { EXPECT_EQ(Shown(dlg), (std::vector<CString>{u"One At a Time", u"0", u"120", u"150"})); });
  // Left and Right step a closed list; Down goes to the next one.
  dev.Key(VK_LEFT).Key(VK_DOWN).Key(VK_RIGHT).Key(VK_RIGHT).Key(VK_DOWN).Key(VK_LEFT).Key(VK_DOWN).Key(VK_LEFT);
  // One step left takes the view from 1 to 0, two right take the digits from 0 to 2, and one left
  // takes 120 to 100 and 150 to 140.
  dev.Then([&] { EXPECT_EQ(Shown(dlg), (std::vector<CString>{u"All At Once", u"2", u"100", u"140"})); });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ExpectValues(Members(), {0, 2, 100, 140});
  ExpectValues(LoadPreferences(), {0, 2, 100, 140});

  // The next run shows them again.
  CPreferences again;
  dev.Then([&] { EXPECT_EQ(Shown(again), (std::vector<CString>{u"All At Once", u"2", u"100", u"140"})); });
  dev.Key(VK_F2);
  EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(PreferencesDialog, CancelChangesNothingAndBackAndEnterDoNotClose) {
  SetMembers({1, 4, 40, 30});
  CPreferences dlg;
  dev.Key(VK_RIGHT).Key(VK_DOWN).Key(VK_RIGHT);  // change two choices
  dev.Key(VK_BACK).Key(VK_ESCAPE);
  dev.Then([&] { EXPECT_TRUE(dlg.IsModalRunning()); });
  dev.Key(VK_RETURN).Key(VK_RETURN);  // Enter opens and closes the focused list
  dev.Then([&] { EXPECT_TRUE(dlg.IsModalRunning()); });
  dev.Key(VK_F2);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ExpectValues(Members(), {1, 4, 40, 30});
  // Cancel must not even try to write; comparing stored values alone would miss a write that was
  // refused.
  EXPECT_TRUE(registry.attempts().empty());
  EXPECT_FALSE(registry.KeyExists(kKey));
}

// A view other than 0 shows as "One At a Time", even -1. A width is cut down to a multiple of ten,
// so 159 shows 150, while 5 matches no entry and shows the default 50.
TEST_F(PreferencesDialog, StoredValuesOutsideTheListsShowTheDefaultEntry) {
  struct {
    PreferenceValues members;
    std::vector<CString> shown;
  } cases[] = {
      {{5, 12, 33, 500}, {u"One At a Time", u"2", u"20", u"50"}},
      {{-1, -1, 0, 5}, {u"One At a Time", u"2", u"20", u"50"}},
      {{0, 9, 120, 55}, {u"All At Once", u"9", u"120", u"50"}},  // 55 names the entry of 50
      {{0, 0, 20, 159}, {u"All At Once", u"0", u"20", u"150"}},
  };
  for (const auto& c : cases) {
    SetMembers(c.members);
    CPreferences dlg;
    dev.Then([&] { EXPECT_EQ(Shown(dlg), c.shown); }).Key(VK_F1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Ok stores what was shown, never -1 or 0.
    ExpectValues(Members(),
                 {c.shown[0] == u"All At Once" ? 0 : 1, static_cast<int>(platform::WcsToL(c.shown[1])),
                  static_cast<int>(platform::WcsToL(c.shown[2])), static_cast<int>(platform::WcsToL(c.shown[3]))});
  }
}

// The members take the new choices even though the save stops halfway, and no message box tells
// the user. DV101 is already written by then, so the registry is left with part of the new set.
TEST_F(PreferencesDialog, FailedSaveStillClosesWithTheNewValues) {
  registry.FailWritesOf(u"DRHT104");
  SetMembers({0, 2, 20, 50});
  CPreferences dlg;
  dev.Key(VK_RIGHT).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ExpectValues(Members(), {1, 2, 20, 50});
  EXPECT_EQ(registry.Dword(kKey, u"DV101"), 1u);
  EXPECT_FALSE(registry.Dword(kKey, u"DRHT103").has_value());
  EXPECT_TRUE(dev.MessageBoxes().empty());
}

}  // namespace

TEST(PreferenceStore, RoundTripThroughTheRegistryFile) {
  TempDir dir;
  // The test does not make the subfolder, so saving has to create it.
  const std::string path = dir / "quorva/registry.reg";
  {
    platform::FileRegistry file(path, platform::FileSystem::Posix());
    // Declared after the registry it refers to, so it is destroyed first and never outlives it.
    platform::ScopedRegistry scope(file);
    EXPECT_TRUE(SavePreferences(1, 0, 120, 150));
  }
  // The next run reads the file afresh.
  platform::FileRegistry again(path, platform::FileSystem::Posix());
  platform::ScopedRegistry scope(again);
  ExpectValues(LoadPreferences(), {1, 0, 120, 150});
  const std::vector<unsigned char> bytes = ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\DBPref]"), std::string::npos) << text;
  // 150 is 0x96, written as eight hex digits.
  EXPECT_NE(text.find("\"DRHT104\"=dword:00000096"), std::string::npos) << text;
}

// On a short terminal the template's controls reach below the screen: the
// dialog scrolls to the focused list and back.
class SmallPreferencesDialog : public PreferencesDialog {
 protected:
  SmallPreferencesDialog() : PreferencesDialog(40, 12) {}
};

TEST_F(SmallPreferencesDialog, MovingDownBringsColumnWidthOnScreen) {
  SetMembers({0, 2, 20, 50});
  CPreferences dlg;
  // Gives the first screen row that contains the text, or -1 when it is scrolled out of view. The
  // 12 matches the fixture's row count.
  auto rowOf = [&](const char* text) {
    for (int y = 0; y < 12; ++y)
      if (dev.Row(y).find(text) != std::string::npos) return y;
    return -1;
  };
  dev.Then([&] {
    EXPECT_EQ(rowOf("Column Width in Grid View :"), -1) << dev.Text();
    EXPECT_TRUE(dev.Row(1).ends_with("▲")) << "the scroll bar: " << dev.Text();
    EXPECT_TRUE(dev.Row(10).ends_with("▼")) << dev.Text();
  });
  dev.Keys({VK_DOWN, VK_DOWN, VK_DOWN}).Then([&] {
    EXPECT_TRUE(dlg.m_comboColumnWidth.HasFocus());
    int combo = rowOf("◂50");
    EXPECT_GT(combo, 0) << dev.Text();
    EXPECT_LE(combo, 10) << "above the soft-key bar";
    // The label sits above its list, so scrolling just far enough to show the focused list would
    // fail here.
    int label = rowOf("Column Width in Grid View :");
    EXPECT_GT(label, 0);
    EXPECT_LT(label, combo);
  });
  // Back up at the first list, its label shows again.
  dev.Key(VK_RIGHT).Keys({VK_UP, VK_UP, VK_UP}).Then([&] { EXPECT_EQ(rowOf("Default View :"), 1); });
  dev.Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Right moved the width from 50 to 60 before the dialog scrolled back up, so Ok must also store
  // a list that is off screen.
  EXPECT_EQ(app.m_nColumnWidth, 60);
}
