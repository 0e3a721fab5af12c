#include <cerrno>
#include <cstring>
#include <fstream>

#include "support/fault_file_system.h"
#include "support/number_cases.h"
#include "tools/update_dlg1.h"
#include "tools_fixture.h"

using namespace testing_pdb;

namespace {

const CString kSaveQuestion(u"Do you want to save changes?");
const CString kInsertQuestion(u"Do you want to insert new record?");

// Title TEXT(20) | Price NUMBER | Read TRUE/FALSE | Pages LONG
PdbBuilder Books() {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 20}, {PDB_DOUBLE, "Price"}, {PDB_BOOLEAN, "Read"}, {PDB_LONG, "Pages"}};
  b.records = {Record({Text("Dune"), Double(9.5), U8(1), U32(412)}),
               Record({Text("Solaris"), Double(7.25), U8(0), U32(204)})};
  return b;
}

class UpdateDialog : public ToolsTest {
 protected:
  UpdateDialog() : ToolsTest(40, 16) {}
  void SetUp() override { Open(Books()); }
  // Every display text of record r.
  std::vector<std::string> Texts(int r) {
    CPDBDatabase& db = app.m_database;
    std::vector<std::string> texts;
    for (WORD f = 0; f < db.m_nFieldCount; ++f)
      texts.push_back(db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(r)), f, FieldText::kFull).ToUtf8());
    return texts;
  }
};

TEST_F(UpdateDialog, AddAsksThenStoresTheTypedValuesAsTheLastRecord) {
  CUpdateDlg1 dlg;
  dlg.m_bModify = 0;
  dev.Then([&] {
    EXPECT_EQ(dlg.m_nRecordIndex, 2);  // where the new record will go
    EXPECT_TRUE(dlg.m_recordView.m_pEditors[0]->HasFocus());
    // A new TRUE/FALSE shows FALSE, the value it stores when left alone.
    EXPECT_EQ(dlg.m_recordView.m_pEditors[2]->SendMessage(CB_GETCURSEL), 0);
    EXPECT_TRUE(ScreenShows("FALSE")) << dev.Text();
    EXPECT_EQ(dev.Row(15).substr(0, 6), "F1 Ok ");
    EXPECT_NE(dev.Row(15).find("Cancel F2"), std::string::npos);
  });
  dev.Type("Hyperiox").Key(VK_BACK).Type("n");   // Back deletes a character, it does not close
  dev.Key(VK_DOWN).Type("12.5").Key(VK_RETURN);  // the action key does nothing
  dev.Key(VK_DOWN).Key(VK_DOWN).Type("482");     // TRUE/FALSE left as it was
  dev.Answer(IDYES).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Boxes(), std::vector<CString>{kInsertQuestion});
  EXPECT_EQ(dev.MessageBoxes()[0].type, static_cast<UINT>(MB_YESNO));  // no icon
  EXPECT_EQ(dlg.m_nRecordIndex, 2);
  ASSERT_EQ(app.m_database.GetRecordCount(), 3);
  EXPECT_EQ(Texts(2), (std::vector<std::string>{"Hyperion", "12.50", "FALSE", "482"}));
  EXPECT_EQ(Texts(0), (std::vector<std::string>{"Dune", "9.50", "TRUE", "412"}));
}

TEST_F(UpdateDialog, NoToTheAddQuestionClosesAndNoToTheSaveQuestionStays) {
  const auto before = FileBytes();
  CUpdateDlg1 add;
  add.m_bModify = 0;
  dev.Type("x").Answer(IDNO).Key(VK_F1);
  EXPECT_EQ(add.DoModal(), IDCANCEL);

  CUpdateDlg1 modify;
  modify.m_nRecordIndex = 1;
  dev.Then([&] { EXPECT_EQ(EditorText(modify, 0), "Solaris"); });
  dev.Type("!").Answer(IDNO).Key(VK_F1);
  dev.Then([&] {
    EXPECT_TRUE(modify.IsModalRunning());
    EXPECT_EQ(EditorText(modify, 0), "Solaris!");
  });
  dev.Keys({VK_BACK, VK_ESCAPE}).Then([&] { EXPECT_TRUE(modify.IsModalRunning()); });
  dev.Key(VK_F2);  // only Cancel closes
  EXPECT_EQ(modify.DoModal(), IDCANCEL);
  EXPECT_EQ(Boxes(), (std::vector<CString>{kInsertQuestion, kSaveQuestion}));
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(UpdateDialog, ModifyWritesTheChangedRecord) {
  CUpdateDlg1 dlg;
  dlg.m_nRecordIndex = 0;
  dev.Then([&] { EXPECT_EQ(EditorText(dlg, 1), "9.50"); });
  dev.Type(" Messiah").Key(VK_DOWN).Keys({VK_BACK, VK_BACK}).Type("75");  // 9.50 -> 9.75
  dev.Key(VK_DOWN).Key(VK_LEFT);                                          // TRUE/FALSE: TRUE -> FALSE
  dev.Answer(IDYES).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nRecordIndex, 0);
  EXPECT_EQ(Texts(0), (std::vector<std::string>{"Dune Messiah", "9.75", "FALSE", "412"}));
  EXPECT_EQ(Texts(1), (std::vector<std::string>{"Solaris", "7.25", "FALSE", "204"}));
}

// What the user leaves as it was shown is stored as it was, not as it shows:
// a number with more decimals than the display keeps, a TRUE/FALSE byte
// other than 1, and the lowest LONG, which no editor accepts as typed.
TEST_F(UpdateDialog, ModifyKeepsTheStoredValuesOfUntouchedFields) {
  PdbBuilder b = Books();
  const Bytes price = Double(9.567), read = U8(2), pages = U32(0x80000000u);
  b.records = {Record({Text("Dune"), price, read, pages})};
  Open(b);
  CUpdateDlg1 dlg;
  dlg.m_nRecordIndex = 0;
  dev.Then([&] { EXPECT_EQ(EditorText(dlg, 1), "9.56"); });  // cut to two decimals
  dev.Type(" Messiah").Answer(IDYES).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Boxes(), std::vector<CString>{kSaveQuestion});
  CPDBDatabase& db = app.m_database;
  EXPECT_EQ(Texts(0)[0], "Dune Messiah");
  EXPECT_EQ(StoredValueBytes(db, 0, 1), price);
  EXPECT_EQ(StoredValueBytes(db, 0, 2), read);
  EXPECT_EQ(StoredValueBytes(db, 0, 3), pages);
}

// A character the file cannot hold is named on the refusal's second line.
TEST_F(UpdateDialog, ValidationNamesTheFirstBadFieldAndKeepsTheTexts) {
  const std::string euro = "\nthe character U+20AC cannot be stored (only U+0000 to U+00FF can)";
  struct {
    std::string title, pages;
    const char* field;
    std::string why;
  } cases[] = {
      {"x", "2147483648", "Pages", ""},
      {"x", "-2147483648", "Pages", ""},
      {"21 characters, too lo", "1", "Title", ""},
      {"5 \xE2\x82\xAC", "1", "Title", euro},          // no single byte holds the euro sign
      {"\xE2\x82\xAC", "99999999999", "Title", euro},  // two bad fields: the first is named
      {"ab\xE6\x97\xA5" "c", "1", "Title",
       "\nthe character U+65E5 cannot be stored (only U+0000 to U+00FF can)"},
      {"a\xF0\x9F\x98\x80", "1", "Title",  // one character of two UTF-16 units
       "\nthe character U+1F600 cannot be stored (only U+0000 to U+00FF can)"},
  };
  for (const auto& c : cases) {
    const auto before = FileBytes();
    const size_t shown = dev.MessageBoxes().size();
    CUpdateDlg1 dlg;
    dlg.m_bModify = 0;
    dev.Type(c.title).Keys({VK_DOWN, VK_DOWN, VK_DOWN}).Type(c.pages);
    dev.Answer(IDYES).Answer(IDOK).Key(VK_F1);
    dev.Then([&] {
      ASSERT_EQ(dev.MessageBoxes().size(), shown + 2);
      const ui::MessageBoxInfo& box = dev.MessageBoxes().back();
      EXPECT_EQ(box.text, CString(u"The value you entered isn't valid for [") + CString::FromUtf8(c.field) + u"]" +
                              CString::FromUtf8(c.why));
      EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONHAND);
      EXPECT_TRUE(dlg.IsModalRunning());
      EXPECT_EQ(EditorText(dlg, 0), c.title);
      EXPECT_EQ(EditorText(dlg, 3), c.pages);
    });
    dev.Key(VK_F2);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.title;
    EXPECT_EQ(FileBytes(), before);
  }
}

// The number rule's table through the record editor's check: each text typed
// (one the editor cannot type is put in as a stored value's display text
// would be), then Ok. Stored as the table says, or refused with the field's
// message and nothing written.
TEST_F(UpdateDialog, NumbersFollowOneRule) {
  for (const NumberCase& c : NumberCases()) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " \"" + c.text + "\"");
    PdbBuilder b;
    b.fields = {{c.type, "N"}};
    Open(b);
    const auto before = FileBytes();
    CUpdateDlg1 dlg;
    dlg.m_bModify = 0;
    if (c.text.find_first_not_of("-.0123456789") == std::string::npos) {
      dev.Type(c.text);
    } else {
      dev.Then([&] { dlg.m_recordView.m_pEditors[0]->SetWindowText(CString::FromUtf8(c.text)); });
    }
    dev.Then([&] { EXPECT_EQ(EditorText(dlg, 0), c.text); });
    dev.Answer(IDYES);
    if (!c.stored) dev.Answer(IDOK);
    dev.Key(VK_F1);
    if (!c.stored) {
      dev.Then([&] {
        EXPECT_EQ(dev.MessageBoxes().back().text, CString(u"The value you entered isn't valid for [N]"));
        EXPECT_TRUE(dlg.IsModalRunning());
      });
      dev.Key(VK_F2);
    }
    ASSERT_EQ(dlg.DoModal(), c.stored ? IDOK : IDCANCEL);
    if (c.stored) {
      const Bytes record = Record({*c.stored});
      const Bytes file = FileBytes();
      ASSERT_GE(file.size(), record.size());
      EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(record.size()), file.end()), record);
      EXPECT_EQ(app.m_database.GetRecordCount(), 1);
    } else {
      EXPECT_EQ(FileBytes(), before);
    }
  }
}

// Dates and times no picker can show: month 0 day 0, 25:61, the 40th of the
// 13th month. Each is shown as none and stored again byte for byte, unless
// the user changes it.
TEST_F(UpdateDialog, ADateNoPickerCanShowIsKeptUnlessChanged) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 20}, {PDB_DATE, "Due", 2}, {PDB_TIME, "At", 2}, {PDB_TIMESTAMP, "Seen", 16}};
  const Bytes due = U16(0), at = {25, 61}, seen = Timestamp(2010, 13, 40, 0, 0, 0);
  b.records = {Record({Text("Zero"), due, at, seen})};
  Open(b);
  auto pickerTime = [](CUpdateDlg1& dlg, int f, SYSTEMTIME& t) {
    return dlg.m_recordView.m_pEditors[static_cast<size_t>(f)]->SendMessage(DTM_GETSYSTEMTIME, 0,
                                                                            reinterpret_cast<LPARAM>(&t));
  };
  {
    CUpdateDlg1 dlg;
    dlg.m_nRecordIndex = 0;
    dev.Then([&] {
      for (int f = 1; f <= 3; ++f) {
        SYSTEMTIME t;
        EXPECT_EQ(pickerTime(dlg, f, t), GDT_NONE) << f;
      }
      EXPECT_NE(dev.Text().find("[Due       ][" + std::string(26, ' ') + "]"), std::string::npos) << dev.Text();
    });
    dev.Key(VK_END).Type("!").Answer(IDYES).Key(VK_F1);
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  const Bytes kept = Record({Text("Zero!"), due, at, seen});
  Bytes file = FileBytes();
  ASSERT_GE(file.size(), kept.size());
  EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(kept.size()), file.end()), kept);

  // Up on the date gives it a value: that value is stored.
  CUpdateDlg1 dlg;
  dlg.m_nRecordIndex = 0;
  SYSTEMTIME shown{};
  dev.Keys({VK_DOWN, VK_UP}).Then([&] {
    EXPECT_EQ(pickerTime(dlg, 1, shown), GDT_VALID);
  });
  dev.Answer(IDYES).Key(VK_F1);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  const Bytes changed = Record({Text("Zero!"), U16(EncodeDate(shown)), at, seen});
  file = FileBytes();
  EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(changed.size()), file.end()), changed);
}

// A disk that takes no more writes once full (reads and folders still work).
class FullDisk final : public platform::FileSystem {
 public:
  bool full = false;
  std::unique_ptr<platform::FileHandle> Open(const std::string& path, platform::OpenMode mode, int* err) override {
    if (full && platform::Creates(mode)) {
      *err = ENOSPC;
      return nullptr;
    }
    auto inner = Posix().Open(path, mode, err);
    return inner ? std::make_unique<Handle>(std::move(inner), this) : nullptr;
  }
  int Remove(const std::string& path) override { return Posix().Remove(path); }
  int Rename(const std::string& from, const std::string& to) override { return Posix().Rename(from, to); }
  int CreateDir(const std::string& path) override { return Posix().CreateDir(path); }
  int SyncFolderOf(const std::string& path) override { return Posix().SyncFolderOf(path); }
  int Inspect(const std::string& path, bool follow, platform::FileInfo* info) override {
    return platform::FileSystem::Posix().Inspect(path, follow, info);
  }

 private:
  class Handle final : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> inner, FullDisk* disk) : m_inner(std::move(inner)), m_disk(disk) {}
    int ReadAt(void* buf, size_t n, uint64_t off, size_t* got) override { return m_inner->ReadAt(buf, n, off, got); }
    int WriteAt(const void* buf, size_t n, uint64_t off) override {
      return m_disk->full ? ENOSPC : m_inner->WriteAt(buf, n, off);
    }
    int Size(uint64_t* size) override { return m_inner->Size(size); }
    int Truncate(uint64_t size) override { return m_disk->full ? ENOSPC : m_inner->Truncate(size); }
    int Sync() override { return m_inner->Sync(); }
    int Identity(platform::FileId* id) override { return m_inner->Identity(id); }
    int Version(platform::FileVersion* version) override { return m_inner->Version(version); }
    int SetPermissions(unsigned permissions) override { return m_inner->SetPermissions(permissions); }
    int SetOwner(long owner, long group) override { return m_inner->SetOwner(owner, group); }
    int LockWriters(int waitMs) override { return m_inner->LockWriters(waitMs); }
    void UnlockWriters() override { m_inner->UnlockWriters(); }

   private:
    std::unique_ptr<platform::FileHandle> m_inner;
    FullDisk* m_disk;
  };
};

struct FullDiskMember {
  FullDisk disk;
};
class UpdateOnFullDisk : public FullDiskMember, public ToolsTest {
 protected:
  UpdateOnFullDisk() : ToolsTest(40, 16, disk) {}
};

TEST_F(UpdateOnFullDisk, AFailedSaveIsReportedAndTheDialogKeepsTheTexts) {
  for (BYTE modify : {0, 1}) {
    Open(Books());
    const auto before = FileBytes();
    disk.full = true;
    CUpdateDlg1 dlg;
    dlg.m_bModify = modify;
    dlg.m_nRecordIndex = 0;
    dev.Type("Ubik").Answer(IDYES).Answer(IDOK).Key(VK_F1);
    dev.Then([&] {
      // The first line as ever, the file system's reason below it.
      const std::string text = dev.MessageBoxes().back().text.ToUtf8();
      EXPECT_EQ(text.substr(0, text.find('\n')), "The record could not be saved.");
      EXPECT_NE(text.find("\n"), std::string::npos) << text;
      EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
      EXPECT_EQ(dev.MessageBoxes().back().type & MB_ICONMASK, MB_ICONHAND);
      EXPECT_TRUE(dlg.IsModalRunning());
      EXPECT_EQ(EditorText(dlg, 0), modify ? "DuneUbik" : "Ubik");
    });
    dev.Key(VK_F2);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    disk.full = false;
    app.m_database.CloseDatabase();
    EXPECT_EQ(FileBytes(), before) << int{modify};
  }
}

}  // namespace
