/*
 * Changes small tables through the engine and compares the whole resulting file, byte for byte,
 * with one a builder lays out independently. A test usually opens built bytes, makes a change
 * through the fixture's open database, applies the same change to the builder's record vector and
 * builds again, so a wrong offset, gap or list entry shows up as a difference. Refused changes are
 * checked against the bytes read before the call. Later tests cover undo, damaged layouts, how a
 * rebuilt file replaces the old one, and a file altered by someone else while it is open.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/change_history.h"
#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

// Record i holds i + 1 copies of the letter 'a' + i and the number i, so the texts are "a", "bb",
// "ccc" and so on. With 4 offset bytes, the NUL and a 4-byte number, the records take 10, 11, 12
// bytes: every length differs, so a record put in the wrong place cannot go unnoticed. The gap is
// the count of spare bytes between the record list and the schema.
PdbBuilder Table(size_t records, size_t gap = 0) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 32765, 0}, {PDB_LONG, "N"}};
  for (size_t i = 0; i < records; ++i) b.records.push_back(Record({Text(std::string(i + 1, 'a' + i)), U32(i)}));
  b.gap = gap;
  return b;
}

// The file the builder makes, with a record appended by us: its list entry
// has zero attributes and id.
Bytes WithAppendedEntry(PdbBuilder b, const Bytes& record) {
  b.records.push_back(record);
  Bytes file = b.Build();
  // A list entry is 8 bytes, a 4-byte offset followed by 4 bytes of attributes and id. The builder
  // fills those last 4 with a pattern, while an appended record gets zeros, so they are cleared
  // here for the last entry and its offset is left alone.
  const size_t entry = pdb::kHeaderSize + 8 * (b.records.size() - 1);
  std::fill(file.begin() + static_cast<long>(entry) + 4, file.begin() + static_cast<long>(entry) + 8, 0);
  return file;
}

// Adds to the engine fixture what change tests need: a check for leftover temporary files, a
// standard new record, and a way to read a database object other than the fixture's own.
class ModifyTest : public EngineTest {
 protected:
  // Any database's temporary file.
  bool TempFileExists() const {
    // The error code keeps a folder that cannot be listed from throwing; the loop then has nothing
    // to visit and the answer is false. The search does not go into subfolders, so the database
    // under test, which lives in the documents folder, is not taken for a temporary file.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(device.Root(), ec)) {
      if (e.path().extension() == ".pdb") return true;
    }
    return false;
  }
  // Takes 12 bytes: 4 of value offsets, "new" with its NUL, and the 4-byte number.
  const Bytes kNew = Record({Text("new"), U32(99)});
  // Collects the first field of each record, in list order.
  static std::vector<CString> AllTextsOf(CPDBDatabase& other) {
    std::vector<CString> names;
    for (WORD r = 0; r < other.GetRecordCount(); ++r) names.push_back(other.GetFieldText(other.GetRecordOffset(r), 0, FieldText::kFull));
    return names;
  }
};

}  // namespace

// With no records the file is 78 header bytes and 25 of schema, 103 in all. The new list entry
// pushes the schema 8 bytes on, so the record starts at 111, and its 12 bytes end the file at 123.
TEST_F(ModifyTest, AppendToAnEmptyTablePlacesTheRecordAfterTheSchema) {
  OpenBytes(Table(0).Build());
  const size_t before = FileBytes().size();
  ASSERT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size())));
  EXPECT_EQ(FileBytes(), WithAppendedEntry(Table(0), kNew));
  EXPECT_EQ(FileBytes().size(), before + kNew.size() + 8);
  EXPECT_EQ(db.GetRecordCount(), 1);
  EXPECT_EQ(db.GetRecordOffset(0), before + 8);
  EXPECT_FALSE(TempFileExists());
}

TEST_F(ModifyTest, AppendRemovesTheGapAndKeepsTheHeaderBytes) {
  OpenBytes(Table(3, 2).Build());
  ASSERT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size())));
  EXPECT_EQ(FileBytes(), WithAppendedEntry(Table(3, 0), kNew));
  // Four entries follow the 78-byte header, so the schema starts at 110 with no gap before it.
  EXPECT_EQ(db.GetHeader().appInfoID, pdb::kHeaderSize + 8 * 4);
  EXPECT_EQ(AllTexts()[3][0], CString(u"new"));
  EXPECT_EQ(AllTexts()[2][0], CString(u"ccc"));
}

// The limit is on the count after the change: at 64,000 records one more is accepted, at 64,001 it
// is refused and the file keeps its bytes.
TEST_F(ModifyTest, AppendStopsAfter64001Records) {
  PdbBuilder b;
  b.fields = {{PDB_BYTE, "B"}};
  b.records.assign(64000, Record({U8(1)}));
  OpenBytes(b.Build());
  const Bytes one = Record({U8(2)});
  // A record with one BYTE field is a 2-byte value offset and the byte itself, hence length 3.
  ASSERT_TRUE(db.AppendRecord(one.data(), 3));
  EXPECT_EQ(db.GetRecordCount(), 64001);
  const Bytes full = FileBytes();
  EXPECT_FALSE(db.AppendRecord(one.data(), 3));
  EXPECT_EQ(FileBytes(), full);
  EXPECT_EQ(AllTexts()[64000][0], CString(u"2"));
}

TEST_F(ModifyTest, AppendRecordsInOneRebuildMatchesAppendingOneByOne) {
  const std::vector<Bytes> added = {Record({Text("x"), U32(7)}), Record({Text(""), U32(8)}),
                                    Record({Text(std::string(300, 'y')), U32(9)})};
  Bytes data;
  // The records are passed as one run of bytes plus the offset at which each ends, counted from
  // the start of the run. Here the lengths 10, 9 and 309 give ends of 10, 19 and 328.
  std::vector<DWORD> ends;
  for (const Bytes& r : added) {
    data.insert(data.end(), r.begin(), r.end());
    ends.push_back(static_cast<DWORD>(data.size()));
  }
  PdbBuilder expected = Table(3, 0);
  for (const Bytes& r : added) expected.records.push_back(r);
  Bytes want = expected.Build();
  // Entries 3 to 5 belong to the added records, so their attribute and id bytes are zero; the
  // three old entries keep theirs.
  for (size_t i = 3; i < 6; ++i) std::fill_n(want.begin() + static_cast<long>(pdb::kHeaderSize + 8 * i + 4), 4, 0);

  OpenBytes(Table(3, 2).Build());  // the gap goes, as with one append
  ASSERT_TRUE(db.AppendRecords(data.data(), ends.data(), 3));
  EXPECT_EQ(FileBytes(), want);
  EXPECT_EQ(db.GetRecordCount(), 6);
  EXPECT_EQ(AllTexts()[5][1], CString(u"9"));
  EXPECT_FALSE(TempFileExists());
  // Appending no records counts as success and leaves the file alone.
  EXPECT_TRUE(db.AppendRecords(data.data(), ends.data(), 0));
  EXPECT_EQ(FileBytes(), want);
  // Ends must not go down: the second record would have a negative length. The call is refused
  // before the file changes.
  const DWORD descending[] = {4, 2};
  EXPECT_FALSE(db.AppendRecords(data.data(), descending, 2));
  EXPECT_EQ(FileBytes(), want);
}

TEST_F(ModifyTest, AppendRecordsFromASourceReadsItInPiecesAndFailsWhole) {
  // More bytes than one read of the source takes: read in several pieces.
  std::vector<Bytes> added;
  // Each record is 50,009 bytes, so the thirty come to about 1.5 million.
  for (unsigned i = 0; i < 30; ++i) added.push_back(Record({Text(std::string(50000, 'k')), U32(i)}));
  Bytes data;
  std::vector<DWORD> ends;
  for (const Bytes& r : added) {
    data.insert(data.end(), r.begin(), r.end());
    ends.push_back(static_cast<DWORD>(data.size()));
  }
  PdbBuilder expected = Table(2);
  for (const Bytes& r : added) expected.records.push_back(r);
  Bytes want = expected.Build();
  for (size_t i = 2; i < 32; ++i) std::fill_n(want.begin() + static_cast<long>(pdb::kHeaderSize + 8 * i + 4), 4, 0);

  OpenBytes(Table(2).Build());
  const Bytes before = FileBytes();
  // A source that ends early fails the change and leaves the file as it was.
  size_t pos = 0, reads = 0;
  // Makes a source that hands out data up to stop and then returns 0. The position and read count
  // are shared by reference with the test, but stop is copied because it is a parameter that is
  // gone once this lambda returns.
  auto from = [&](size_t stop) {
    return [&, stop](BYTE* buf, size_t n) {
      ++reads;
      n = std::min(n, stop - pos);
      std::copy_n(data.data() + pos, n, buf);
      pos += n;
      return n;
    };
  };
  // The source is one byte short, so the shortage appears only at the last record, after nearly
  // everything has been read. Even then the file, the record count and the temporary folder must
  // look as if nothing had been tried.
  EXPECT_THROW(db.AppendRecords(from(data.size() - 1), ends.data(), 30), CFileException);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(db.GetRecordCount(), 2);
  EXPECT_FALSE(TempFileExists());

  // The failed attempt left the position near the end of the data; without this reset the next
  // source would start there. Clearing the read count makes the later check count this attempt
  // alone.
  pos = reads = 0;
  ASSERT_TRUE(db.AppendRecords(from(data.size()), ends.data(), 30));
  EXPECT_GT(reads, 1u);
  EXPECT_EQ(FileBytes(), want);
  EXPECT_EQ(AllTexts()[31][1], CString(u"29"));
}

TEST_F(ModifyTest, RewriteRecordsKeepsOldRecordsWholeAndPlacesNewOnes) {
  PdbBuilder old = Table(4, 2);
  OpenBytes(old.Build());
  const Bytes oldFile = FileBytes();
  // Each piece is either the number of an old record or -1 with the bytes of a new one, and the
  // list gives the new order in full. Old record 2 is not named, so it is dropped; the count stays
  // 4 because one new record comes in.
  ASSERT_TRUE(db.RewriteRecords({{3}, {-1, kNew.data(), static_cast<DWORD>(kNew.size())}, {0}, {1}}));
  // Old records keep their attributes and ids; the new one has none.
  PdbBuilder expected = Table(4, 0);
  expected.records = {old.records[3], kNew, old.records[0], old.records[1]};
  Bytes want = expected.Build();
  // Pairs of new and old position. The attribute and id bytes travel with the record: the entry
  // now at 0 takes those of old entry 3. Entry 1, the new record, is cleared afterwards.
  for (auto [to, from] : std::vector<std::pair<int, int>>{{0, 3}, {2, 0}, {3, 1}}) {
    std::copy_n(oldFile.begin() + static_cast<long>(pdb::kHeaderSize + 8 * from + 4), 4,
                want.begin() + static_cast<long>(pdb::kHeaderSize + 8 * to + 4));
  }
  std::fill_n(want.begin() + static_cast<long>(pdb::kHeaderSize + 8 + 4), 4, 0);
  EXPECT_EQ(FileBytes(), want);
  EXPECT_EQ(db.GetRecordCount(), 4);
  EXPECT_FALSE(TempFileExists());
  // A record that is not there, or a table too large: nothing changes.
  EXPECT_FALSE(db.RewriteRecords({{0}, {4}}));
  EXPECT_FALSE(db.RewriteRecords(std::vector<CPDBDatabase::RecordPiece>(64002, {0})));
  EXPECT_EQ(FileBytes(), want);
  // An empty list is a valid request that removes every record.
  ASSERT_TRUE(db.RewriteRecords({}));
  EXPECT_EQ(db.GetRecordCount(), 0);
}

// From 63,999 records, three more would make 64,002, one over the limit. All three are refused,
// although two would fit, and the same data with a count of two is then accepted.
TEST_F(ModifyTest, AppendRecordsIsAllOrNothingAtTheRecordLimit) {
  PdbBuilder b;
  b.fields = {{PDB_BYTE, "B"}};
  b.records.assign(63999, Record({U8(1)}));
  OpenBytes(b.Build());
  // Three records of 3 bytes each: a value offset of 2, then the values 7, 8 and 9.
  const Bytes three = {0, 2, 7, 0, 2, 8, 0, 2, 9};
  const DWORD ends[] = {3, 6, 9};
  const Bytes before = FileBytes();
  EXPECT_FALSE(db.AppendRecords(three.data(), ends, 3));  // 64,002 records
  EXPECT_EQ(FileBytes(), before);
  ASSERT_TRUE(db.AppendRecords(three.data(), ends, 2));
  EXPECT_EQ(db.GetRecordCount(), 64001);
  EXPECT_EQ(AllTexts()[64000][0], CString(u"8"));
}

TEST_F(ModifyTest, ModifyTheLastRecordBothWays) {
  PdbBuilder b = Table(3);
  OpenBytes(b.Build());
  // Rebuilt, as any change of a length: no reader ever sees it half written.
  for (const std::string& text : {std::string("x"), std::string(500, 'y')}) {
    const Bytes r = Record({Text(text), U32(7)});
    const long delta = static_cast<long>(r.size()) - static_cast<long>(b.records[2].size());
    // The return value is the size of the length change without its sign. Going from "ccc" (12
    // bytes) to "x" (10) gives 2, then to 500 letters (509 bytes) gives 499.
    EXPECT_EQ(db.ModifyRecord(2, r.data(), static_cast<int>(r.size())), std::labs(delta));
    b.records[2] = r;
    EXPECT_EQ(FileBytes(), b.Build());
    EXPECT_FALSE(TempFileExists());
  }
}

TEST_F(ModifyTest, ModifyAMiddleRecord) {
  PdbBuilder b = Table(3, 2);
  OpenBytes(b.Build());
  // Same length: in place.
  Bytes same = Record({Text("X"), U32(5)});
  // Zero means success with no change of length, so callers must test for a negative result to
  // detect a refusal.
  EXPECT_EQ(db.ModifyRecord(0, same.data(), static_cast<int>(same.size())), 0);
  b.records[0] = same;
  EXPECT_EQ(FileBytes(), b.Build());
  // k more bytes, then k fewer: the later offsets move, the gap stays.
  for (const std::string& text : {std::string("bbbbbbb"), std::string("")}) {
    // A record of one text and one LONG: 4 offset bytes, the text and its NUL, 4 bytes.
    const long k = static_cast<long>(text.size()) - static_cast<long>(b.records[1].size() - 9);
    Bytes r = Record({Text(text), U32(1)});
    EXPECT_EQ(db.ModifyRecord(1, r.data(), static_cast<int>(r.size())), std::labs(k));
    b.records[1] = r;
    EXPECT_EQ(FileBytes(), b.Build());
    EXPECT_EQ(db.GetHeader().appInfoID, pdb::kHeaderSize + 8 * 3 + 2);
  }
  EXPECT_EQ(AllTexts()[2][0], CString(u"ccc"));
}

// A delete returns how many bytes the file lost: the record, its 8-byte list entry and any gap.
// The first call removes 10 + 8 + 2 = 20; later ones have no gap left to remove.
TEST_F(ModifyTest, DeleteRecords) {
  PdbBuilder b = Table(3, 2);
  OpenBytes(b.Build());
  const size_t before = FileBytes().size();
  const int removed = db.DeleteRecord(0);
  EXPECT_EQ(removed, static_cast<int>(b.records[0].size() + 8 + 2));
  b.records.erase(b.records.begin());
  b.gap = 0;
  EXPECT_EQ(FileBytes(), b.Build());
  EXPECT_EQ(FileBytes().size(), before - static_cast<size_t>(removed));
  // The last record, then the only one.
  EXPECT_EQ(db.DeleteRecord(1), static_cast<int>(b.records[1].size() + 8));
  b.records.pop_back();
  EXPECT_EQ(FileBytes(), b.Build());
  EXPECT_GT(db.DeleteRecord(0), 0);
  EXPECT_EQ(db.GetRecordCount(), 0);
  EXPECT_EQ(db.GetHeader().appInfoID, pdb::kHeaderSize);
  // Emptied one by one, the table ends up identical to one that never had records.
  EXPECT_EQ(FileBytes(), Table(0).Build());
  EXPECT_FALSE(TempFileExists());
}

// Removing record 2 takes out its 8-byte entry and 12 data bytes. Records before it move back by
// 8, the one after it by 20, from 168 to 148, and that one's entry moves up a place in the list.
TEST_F(ModifyTest, MiddleDeleteMovesLaterEntries) {
  PdbBuilder b = Table(4);
  OpenBytes(b.Build());
  EXPECT_EQ(db.DeleteRecord(2), static_cast<int>(b.records[2].size() + 8));
  b.records.erase(b.records.begin() + 2);
  EXPECT_EQ(FileBytes(), b.Build());
}

// Putting a deleted record back where it was, with its entry's attribute and
// unique-ID bytes, gives the file back byte for byte: first, middle, last.
TEST_F(ModifyTest, InsertRecordUndoesADelete) {
  const Bytes old = Table(4).Build();  // every entry's attribute and id bytes are 00 AB CD EF
  for (WORD r : {WORD{0}, WORD{2}, WORD{3}}) {
    SCOPED_TRACE(r);
    OpenBytes(old);
    // The bytes and the entry have to be taken before the delete, since afterwards this number
    // belongs to another record or to none.
    const Bytes record = db.GetRecordBytes(r);
    const PDBRecordEntry entry = db.GetRecordEntry(r);
    EXPECT_EQ(record, Table(4).records[r]);
    EXPECT_EQ(entry.uniqueID[0], 0xAB);
    ASSERT_GT(db.DeleteRecord(r), 0);
    ASSERT_TRUE(db.InsertRecord(r, record.data(), static_cast<int>(record.size()), entry));
    EXPECT_EQ(FileBytes(), old);
    EXPECT_EQ(db.GetRecordCount(), 4);
    EXPECT_FALSE(TempFileExists());
    db.CloseDatabase();
  }
}

// The history undoes newest first and refuses, changing nothing, when the
// file is not as the change left it.
TEST_F(ModifyTest, ChangeHistoryUndoesInTurnAndRefusesAFileChangedSince) {
  const Bytes old = Table(3).Build();
  OpenBytes(old);
  ChangeHistory history;
  ASSERT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size())));
  // Each change is noted after it has succeeded, with whatever is needed to reverse it. An add
  // needs just the record's number; a delete or modify also needs the bytes saved beforehand. The
  // texts go from a, bb, ccc to a, bb, ccc, new, then a, ccc, new, then new, ccc, new.
  history.NoteAdd(db, 3);
  Bytes before = db.GetRecordBytes(1);
  const PDBRecordEntry entry = db.GetRecordEntry(1);
  ASSERT_GT(db.DeleteRecord(1), 0);
  history.NoteDelete(db, 1, before, entry);
  before = db.GetRecordBytes(0);
  ASSERT_GE(db.ModifyRecord(0, kNew.data(), static_cast<int>(kNew.size())), 0);
  history.NoteModify(db, 0, before);

  // Someone else's change: the modified record is not what the history left.
  const Bytes other = Record({Text("other"), U32(5)});
  ASSERT_GE(db.ModifyRecord(0, other.data(), static_cast<int>(other.size())), 0);
  const Bytes changed = FileBytes();
  ChangeHistory::Undone undone;
  std::string why;
  EXPECT_EQ(history.Undo(db, &undone, &why), ChangeHistory::Result::kChangedSince);
  EXPECT_EQ(FileBytes(), changed);
  // A refused undo stays in the history, so restoring the expected bytes lets the same step
  // succeed below.
  ASSERT_GE(db.ModifyRecord(0, kNew.data(), static_cast<int>(kNew.size())), 0);  // as the history left it

  for (auto kind : {ChangeHistory::Kind::kModify, ChangeHistory::Kind::kDelete, ChangeHistory::Kind::kAdd}) {
    ASSERT_EQ(history.Undo(db, &undone, &why), ChangeHistory::Result::kUndone) << why;
    EXPECT_EQ(undone.kind, kind);
  }
  // The last step undone was the add, which had made record 3.
  EXPECT_EQ(undone.record, 3);
  EXPECT_EQ(FileBytes(), old);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(history.Undo(db, &undone, &why), ChangeHistory::Result::kNothing);
}

// A position equal to the count is allowed and acts as an append; with an empty entry it gives the
// same file as one. A position past that is refused.
TEST_F(ModifyTest, InsertRecordBeyondTheCountIsRefused) {
  OpenBytes(Table(2).Build());
  const Bytes before = FileBytes();
  EXPECT_FALSE(db.InsertRecord(3, kNew.data(), static_cast<int>(kNew.size()), PDBRecordEntry{}));
  EXPECT_TRUE(db.InsertRecord(2, kNew.data(), static_cast<int>(kNew.size()), PDBRecordEntry{}));  // at the end
  EXPECT_EQ(FileBytes(), WithAppendedEntry(Table(2), kNew));
  EXPECT_TRUE(db.GetRecordBytes(5).empty());
}

// In a table of two the highest valid number is 1, so 2 is the first bad one. The answer is -1
// because 0 already means a successful modify.
TEST_F(ModifyTest, BadRecordNumbersAreRefusedAndChangeNothing) {
  OpenBytes(Table(2).Build());
  const Bytes before = FileBytes();
  EXPECT_EQ(db.ModifyRecord(2, kNew.data(), static_cast<int>(kNew.size())), -1);
  EXPECT_EQ(db.DeleteRecord(2), -1);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(ModifyTest, LayoutsTheCopiesCannotFollowAreRefused) {
  // Table(3): schema at 102, records at 127, 137 and 148, file length 160.
  struct {
    const char* what;
    size_t offset;  // where a DWORD of the file is overwritten
    DWORD value;
    // False means the append is not tried, not that it must succeed: an accepted append would
    // alter the bytes compared at the end of the loop.
    bool appendRefused;
    int deleteRecord;  // refused with -1
    int modifyRecord;  // refused with -1
  } cases[] = {
      {"record before the schema", pdb::kHeaderSize, 101, true, 1, 0},
      {"offsets going backwards", pdb::kHeaderSize + 8, 10, false, 1, 1},
      {"offset beyond the end", pdb::kHeaderSize + 16, 0x7FFFFFF0, false, 2, 2},
      {"schema inside the record list", pdb::kAppInfoIdOffset, 80, true, 0, 1},
      {"later record inside the schema", pdb::kHeaderSize + 16, 110, false, 2, 2},
  };
  for (const auto& c : cases) {
    Bytes file = Table(3).Build();
    pdb::SetDword(file.data() + c.offset, c.value);
    OpenBytes(file);
    if (c.appendRefused) {
      EXPECT_FALSE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size()))) << c.what;
    }
    EXPECT_EQ(db.DeleteRecord(static_cast<WORD>(c.deleteRecord)), -1) << c.what;
    EXPECT_EQ(db.ModifyRecord(static_cast<WORD>(c.modifyRecord), kNew.data(), static_cast<int>(kNew.size())), -1)
        << c.what;
    EXPECT_EQ(FileBytes(), file) << c.what;
  }
}

// The sort-info block has to keep its content and get a corrected offset through an append, a
// growing modify and a delete in turn. The expected file is compared once more at the end, so an
// error in any step carries through to it.
TEST_F(ModifyTest, ASortInfoBlockMovesWithTheAppInfoBlock) {
  PdbBuilder sorted = Table(3, 2);
  sorted.sortInfo = {'s', 'o', 'r', 't', 0, 9};
  OpenBytes(sorted.Build());
  ASSERT_TRUE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size())));
  sorted.gap = 0;  // the rebuild drops the gap
  EXPECT_EQ(FileBytes(), WithAppendedEntry(sorted, kNew));
  // A middle record grows, then the first goes.
  const Bytes big = Record({Text(std::string(40, 'x')), U32(7)});
  ASSERT_GT(db.ModifyRecord(1, big.data(), static_cast<int>(big.size())), 0);
  ASSERT_GT(db.DeleteRecord(0), 0);
  sorted.records[1] = big;
  sorted.records.erase(sorted.records.begin());
  EXPECT_EQ(FileBytes(), WithAppendedEntry(sorted, kNew));
}

TEST_F(ModifyTest, ASortInfoBlockWhereNoChangeCanCarryItIsRefusedWithTheReason) {
  // Table(3): schema at 102, records at 127, 137 and 148, file length 160.
  for (DWORD sortInfo : {DWORD{80}, DWORD{140}, DWORD{170}}) {
    Bytes file = Table(3).Build();
    pdb::SetDword(file.data() + pdb::kSortInfoIdOffset, sortInfo);
    OpenBytes(file);
    EXPECT_FALSE(db.AppendRecord(kNew.data(), static_cast<int>(kNew.size()))) << sortInfo;
    EXPECT_NE(db.GetLayoutReason().find("sort-info block"), std::string::npos) << sortInfo;
    EXPECT_EQ(db.DeleteRecord(1), -1) << sortInfo;
    EXPECT_NE(db.GetLayoutReason().find("sort-info block"), std::string::npos) << sortInfo;
    EXPECT_EQ(db.ModifyRecord(2, kNew.data(), static_cast<int>(kNew.size())), -1) << sortInfo;
    EXPECT_EQ(FileBytes(), file) << sortInfo;
  }
}

// Which way a rebuild reaches the file: renamed over it, keeping what the
// old file had, or copied back into it where a rename would lose that.
TEST_F(ModifyTest, ARebuildIsRenamedInKeepingModeOwnerAndLinks) {
  namespace fs = std::filesystem;
  const std::string host = HostPath();
  const std::string folder = device.Documents();
  struct {
    const char* name;
    std::function<void()> setUp;
    bool renamed;  // else copied back into the same file
  } cases[] = {
      {"plain", [] {}, true},
      {"mode and owner", [&] { ASSERT_EQ(::chmod(host.c_str(), 0640), 0); ASSERT_EQ(::chown(host.c_str(), 1234, 4321), 0); },
       true},
      {"hard link", [&] { fs::create_hard_link(host, folder + "/second.pdb"); }, false},
      {"symbolic link", [] {}, true},
  };
  for (const auto& c : cases) {
    // Names left by an earlier case must go first: a remaining hard link would give the file a
    // second name and so change how the rebuild is written, and a remaining symbolic link would
    // make creating it again fail.
    fs::remove(folder + "/second.pdb");
    fs::remove(folder + "/link.pdb");
    WriteFileBytes(host, Table(3).Build());
    c.setUp();
    const bool viaLink = std::string(c.name) == "symbolic link";
    if (viaLink) fs::create_symlink(host, folder + "/link.pdb");
    struct stat before {};
    // The real file is examined, not the link, so the inode, mode and owner can be compared before
    // and after in all the cases.
    ASSERT_EQ(::stat(host.c_str(), &before), 0);
    CPDBDatabase changed;
    ASSERT_TRUE(changed.OpenDatabase(viaLink ? u"\\My Documents\\link.pdb" : kPath)) << c.name;
    ASSERT_TRUE(changed.AppendRecord(kNew.data(), static_cast<int>(kNew.size()))) << c.name;
    EXPECT_EQ(FileBytes(), WithAppendedEntry(Table(3), kNew)) << c.name;
    struct stat after {};
    ASSERT_EQ(::stat(host.c_str(), &after), 0);
    // A rename puts a different inode under the name, while copying back keeps the old one. That
    // is what tells the two ways apart, as the content is the same.
    EXPECT_EQ(after.st_ino != before.st_ino, c.renamed) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
    if (viaLink) {
      // The rebuild must replace the file the link points to and leave the link itself in place.
      EXPECT_TRUE(fs::is_symlink(folder + "/link.pdb"));
    }
    if (!c.renamed) {
      EXPECT_EQ(ReadFileBytes(folder + "/second.pdb"), FileBytes()) << "the other name sees the change";
    }
    EXPECT_FALSE(TempFileExists()) << c.name;
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_EQ(e.path().string().find(".quorva-"), std::string::npos) << c.name << ": " << e.path();
    }
    // The object goes on with the file now there: another change lands on it.
    ASSERT_GT(changed.DeleteRecord(0), 0) << c.name << ": " << changed.GetRefusalReason();
    EXPECT_EQ(AllTextsOf(changed).size(), 3u);
  }
}

// Both ways of writing are tried against both kinds of outside change. Replacing "a" with "x"
// keeps the length and would be written in place; "longer" needs a rebuild. Either must be refused
// with the other program's bytes left as they are.
TEST_F(ModifyTest, AFileChangedSinceItWasReadIsNeverWrittenOver) {
  const Bytes other = Table(1).Build();
  const struct {
    const char* name;
    std::function<void(const std::string&)> act;
  } others[] = {
      {"rewritten in place", [&](const std::string& host) { WriteFileBytes(host, other); }},
      {"renamed over", [&](const std::string& host) {
         // Writing beside the file and renaming leaves the open object holding the old file while
         // the path leads to a new one, so looking at the open file's content alone would show no
         // change.
         WriteFileBytes(host + ".x", other);
         std::filesystem::rename(host + ".x", host);
       }},
  };
  for (const auto& o : others) {
    for (bool sameLength : {false, true}) {
      WriteFileBytes(HostPath(), Table(3).Build());
      CPDBDatabase changed;
      ASSERT_TRUE(changed.OpenDatabase(kPath));
      o.act(HostPath());
      const Bytes r = Record({Text(sameLength ? "x" : "longer"), U32(9)});  // record 0 is "a"
      EXPECT_LT(changed.ModifyRecord(0, r.data(), static_cast<int>(r.size())), 0) << o.name;
      EXPECT_TRUE(changed.WasChangedByAnother()) << o.name;
      EXPECT_EQ(changed.GetRefusalReason(),
                HostPath() + " was changed by another program since it was read; nothing was changed");
      EXPECT_EQ(FileBytes(), other) << o.name << (sameLength ? ", same length" : "");
    }
  }
}
