#include <filesystem>
#include <functional>

#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

// The records are 15, 13 and 16 bytes long: two WORD offsets, the text with its NUL and an
// eight-byte double, so "ab" gives 4 + 3 + 8. DamagedLayoutsAreRefusedWithTheirReason depends on
// these sizes, so a changed name or value here shifts the byte numbers expected there.
PdbBuilder TwoFieldTable() {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Title", 32765, 0}, {PDB_DOUBLE, "Price", 18, 18}};
  b.records = {Record({Text("ab"), Double(1.5)}), Record({Text(""), Double(-2)}), Record({Text("xyz"), Double(3)})};
  return b;
}

}  // namespace

TEST_F(EngineTest, ReadsHeaderSchemaAndRecords) {
  OpenBytes(TwoFieldTable().Build());
  EXPECT_TRUE(db.HasSchema());
  EXPECT_EQ(db.GetRecordCount(), 3);
  ASSERT_EQ(db.m_nFieldCount, 2);
  EXPECT_EQ(db.GetFieldName(0), CString(u"Title"));
  EXPECT_EQ(db.GetFieldType(1), PDB_DOUBLE);
  EXPECT_EQ(db.GetFieldSize(0), 32765);
  EXPECT_EQ(db.GetFieldScale(1), 18);
  auto rows = AllTexts();
  EXPECT_EQ(rows[0][0], CString(u"ab"));
  EXPECT_EQ(rows[0][1], CString(u"1.50"));
  EXPECT_EQ(rows[1][0], CString());
  EXPECT_EQ(rows[2][1], CString(u"3.00"));
  // The documented record of "ab" and 1.5.
  EXPECT_EQ(Record({Text("ab"), Double(1.5)}), (Bytes{0, 4, 0, 7, 0x61, 0x62, 0, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EngineTest, OutOfRangeQuestionsGetFixedAnswers) {
  OpenBytes(TwoFieldTable().Build());
  EXPECT_EQ(db.GetFieldType(2), 0xFFFF);
  EXPECT_EQ(db.GetFieldSize(2), 0xFFFF);
  EXPECT_EQ(db.GetFieldScale(99), 0xFFFF);
  EXPECT_EQ(db.GetFieldName(2), CString());
  EXPECT_EQ(db.GetRecordOffset(3), 0u);  // equal to the count
  EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(0), 5, FieldText::kFull), CString());
}

TEST_F(EngineTest, GapAndDefinitionsOutOfOrderReadThroughTheirOffsets) {
  PdbBuilder b = TwoFieldTable();
  b.gap = 2;
  b.definitionsReversed = true;
  b.fields.push_back({PDB_BOOLEAN, "Done"});
  // The third field leaves the old records one value short, so they are rewritten with three.
  for (auto& r : b.records) r = Record({Text("g"), Double(4.25), U8(1)});
  b.records.push_back(Record({Text("last"), Double(0), U8(0)}));
  OpenBytes(b.Build());
  EXPECT_EQ(db.GetFieldName(0), CString(u"Title"));
  EXPECT_EQ(db.GetFieldName(2), CString(u"Done"));
  EXPECT_EQ(db.GetFieldType(2), PDB_BOOLEAN);
  auto rows = AllTexts();
  EXPECT_EQ(rows[3], (std::vector<CString>{u"last", u"0.00", u"FALSE"}));
  EXPECT_EQ(rows[0], (std::vector<CString>{u"g", u"4.25", u"TRUE"}));
}

// Other programs may store the records in another order than the list's:
// each record reads from its own bytes, which end where the next record in
// the file begins, not the next one in the list.
TEST_F(EngineTest, RecordsStoredOutOfListOrderReadFromTheirOwnBytes) {
  const PdbBuilder inOrder = TwoFieldTable();  // records of 15, 13 and 16 bytes
  OpenBytes(inOrder.Build());
  const auto texts = AllTexts();
  for (const std::vector<size_t>& stored : {std::vector<size_t>{2, 0, 1}, {1, 2, 0}, {2, 1, 0}, {0, 2, 1}}) {
    const std::string order = std::to_string(stored[0]) + std::to_string(stored[1]) + std::to_string(stored[2]);
    PdbBuilder b = inOrder;
    b.storedOrder = stored;
    OpenBytes(b.Build());
    ASSERT_TRUE(db.HasSchema()) << order << ": " << db.GetDamage();
    EXPECT_EQ(AllTexts(), texts) << order;
    for (WORD r = 0; r < 3; ++r) EXPECT_EQ(db.GetRecordBytes(r), b.records[r]) << order << ", record " << r;
  }
}

// The type must be ZNTH and the creator QRVA, with case respected: the cases swap the two, write
// the type in small letters, and pair the right creator with another type.
TEST_F(EngineTest, ForeignFilesOpenWithoutFields) {
  struct {
    const char* type;
    const char* creator;
  } cases[] = {{"QRVA", "ZNTH"}, {"znth", "QRVA"}, {"DATA", "QRVA"}};
  for (const auto& c : cases) {
    PdbBuilder b = TwoFieldTable();
    b.type = c.type;
    b.creator = c.creator;
    OpenBytes(b.Build());
    EXPECT_FALSE(db.HasSchema());
    EXPECT_EQ(db.m_nFieldCount, 0);
    EXPECT_EQ(db.GetFieldName(0), CString());
    EXPECT_EQ(db.GetFieldType(0), 0xFFFF);
    EXPECT_EQ(db.GetRecordCount(), 3);  // the count is still the header's
  }
  OpenBytes(Bytes(40, 0));  // shorter than a header
  EXPECT_FALSE(db.HasSchema());
}

TEST_F(EngineTest, OpeningAnotherDatabaseClosesTheFirst) {
  OpenBytes(TwoFieldTable().Build());
  PdbBuilder other;
  other.fields = {{PDB_LONG, "N"}};
  other.records = {Record({U32(42)})};
  WriteFileBytes(device.Documents("o.pdb"), other.Build());
  ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\o.pdb"));
  EXPECT_EQ(db.m_nFieldCount, 1);
  EXPECT_EQ(AllTexts()[0][0], CString(u"42"));
  // The first file is closed; the open one, which locks nothing, opens beside it.
  CPDBDatabase second;
  EXPECT_TRUE(second.OpenDatabase(kPath));
  EXPECT_TRUE(second.OpenDatabase(u"\\My Documents\\o.pdb"));
  EXPECT_EQ(second.m_nFieldCount, 1);
}

// The failure comes back as FALSE with its cause in error, not as a thrown exception, and db then
// answers like a database without fields or records.
TEST_F(EngineTest, MissingFileDoesNotOpen) {
  CFileException error;
  EXPECT_FALSE(db.OpenDatabase(u"\\My Documents\\none.pdb", CFile::modeReadWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(db.m_nFieldCount, 0);
  EXPECT_EQ(db.GetRecordOffset(0), 0u);
}

TEST_F(EngineTest, EveryTruncationOfAValidFileReadsWithoutHarm) {
  PdbBuilder b = TwoFieldTable();
  b.fields.push_back({PDB_TIMESTAMP, "When"});
  for (auto& r : b.records) r = Record({Text("some text"), Double(2.5), Timestamp(2007, 3, 15, 9, 5, 0)});
  const Bytes full = b.Build();
  for (size_t len = 0; len <= full.size(); ++len) {
    OpenBytes(Bytes(full.begin(), full.begin() + static_cast<long>(len)));
    AllTexts(FieldText::kShort);
    AllTexts(FieldText::kFull);
  }
  // The whole file still reads the same afterwards.
  OpenBytes(full);
  EXPECT_EQ(AllTexts()[2][0], CString(u"some text"));
}

// The file cut after it was opened: the bytes the open found are gone, and
// each way a record is read says so instead of giving zeros; what is still
// there reads as before. A scan's last check sees any change of the file.
TEST_F(EngineTest, BytesGoneSinceTheOpenRaiseChangedWhileRead) {
  // Records larger than the pages the file keeps: the last one is read from the disk.
  PdbBuilder b = TwoFieldTable();
  b.records.clear();
  for (int i = 0; i < 6; ++i) b.records.push_back(Record({Text("row " + std::string(20000, 'a' + i)), Double(i)}));
  const Bytes full = b.Build();
  const std::vector<std::function<void()>> reads = {
      [&] { db.GetRecordBytes(static_cast<WORD>(db.GetRecordCount() - 1)); },
      [&] { db.GetFieldText(db.GetRecordOffset(static_cast<WORD>(db.GetRecordCount() - 1)), 0, FieldText::kFull); },
      [&] { AllTexts(FieldText::kShort); },
  };
  for (const auto& read : reads) {
    OpenBytes(full);
    EXPECT_NO_THROW(db.ConfirmUnchanged());
    std::filesystem::resize_file(HostPath(), full.size() - 3);
    try {
      read();
      ADD_FAILURE() << "read the cut record as if it were there";
    } catch (const CFileException& e) {
      EXPECT_TRUE(IsChangedWhileRead(e));
      EXPECT_EQ(std::string(e.what()), HostPath() + " changed while it was being read");
    }
    EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(0), 0, FieldText::kFull).Left(5), CString(u"row a"));
    EXPECT_THROW(db.ConfirmUnchanged(), CFileException);
  }
  // Our own change is no change to the reader that made it.
  OpenBytes(full);
  const Bytes record = Record({Text("added"), Double(9)});
  ASSERT_TRUE(db.AppendRecord(record.data(), static_cast<int>(record.size())));
  EXPECT_NO_THROW(db.ConfirmUnchanged());
  EXPECT_EQ(AllTexts().back()[0], CString(u"added"));
}

TEST_F(EngineTest, FieldNamesAreReadWholeAndTogetherStayWithinTheFile) {
  PdbBuilder b = TwoFieldTable();
  b.fields[1].name = std::string(300, 'n');
  OpenBytes(b.Build());
  EXPECT_EQ(db.GetFieldName(1), CString(std::u16string(300, u'n')));
  EXPECT_EQ(db.GetFieldName(0), CString::FromLatin1(b.fields[0].name));

  // 20,000 definitions at 20,000 different offsets into one run without a
  // NUL: each name would be the rest of the file, 20,000 copies of it.
  const WORD count = 20000;
  // The zero-filled header gives a record count of 0, so no record start bounds the field list and
  // it reaches to the end of the file.
  Bytes hostile(pdb::kHeaderSize);
  std::memcpy(hostile.data() + pdb::kTypeOffset, "ZNTHQRVA", 8);
  pdb::SetDword(hostile.data() + pdb::kAppInfoIdOffset, pdb::kHeaderSize);
  pdb::PutWord(hostile, count);
  // Offsets count from the start of the field list, where the count takes 2 bytes and the offsets
  // 40,000. They run from 40002 to 60001, which still fits a WORD, and each definition starts one
  // byte later in the run.
  for (WORD f = 0; f < count; ++f) pdb::PutWord(hostile, static_cast<WORD>(2 + 2 * count + f));
  hostile.insert(hostile.end(), 60000, 'x');
  OpenBytes(hostile);
  ASSERT_EQ(db.m_nFieldCount, count);
  size_t total = 0;
  for (WORD f = 0; f < count; ++f) total += static_cast<size_t>(db.GetFieldName(f).GetLength());
  // Unlimited, the names would add up to about a billion characters; the file has 100,080 bytes.
  EXPECT_LE(total, hostile.size());
  EXPECT_GT(db.GetFieldName(0).GetLength(), 255) << "the first name is whole";
}

TEST_F(EngineTest, HostileNumbersStayWithinTheFile) {
  PdbBuilder b = TwoFieldTable();
  Bytes file = b.Build();
  // 65,535 fields whose definitions all point at one long run without a NUL
  // (a record count past the end of the file is refused: see DamagedLayouts).
  Bytes hostile(file.begin(), file.begin() + pdb::kHeaderSize);
  pdb::SetWord(hostile.data() + pdb::kNumRecordsOffset, 0);
  pdb::SetDword(hostile.data() + pdb::kAppInfoIdOffset, pdb::kHeaderSize);
  Bytes schema = U16(0xFFFF);
  hostile.insert(hostile.end(), schema.begin(), schema.end());
  hostile.insert(hostile.end(), 200000, 'x');
  OpenBytes(hostile);
  EXPECT_EQ(db.m_nFieldCount, 0xFFFF);
  EXPECT_LE(static_cast<size_t>(db.GetFieldName(0xFFFE).GetLength()), hostile.size());
  // Offsets far beyond the end read as zero bytes, not as a crash.
  EXPECT_EQ(db.GetRecordOffset(0xFFFE), 0u);
  db.Seek(0xFFFFFFF0, CFile::begin);
  EXPECT_EQ(db.ReadWord(), 0);
  EXPECT_EQ(db.ReadText(), CString());
  EXPECT_EQ(db.GetFieldText(0xFFFFFFFF, 3, FieldText::kFull).GetLength(), 0);
}

TEST_F(EngineTest, ARecordIsReadFromItsOwnBytesOnly) {
  // Bytes outside a record read as those past the end of the file do: as zero.
  const std::vector<CString> first = {u"ab", u"1.50"}, second = {u"", u"-2.00"}, third = {u"xyz", u"3.00"},
                             empty = {u"", u"0.00"};
  struct {
    const char* what;
    // Runs before Build(), so the record offsets follow the damaged lengths and the layout stays
    // valid. With the value offset of 40, record 0 has 15 bytes; without the record's bound the
    // value would come from byte 132 + 40 = 172, inside the third record.
    std::function<void(PdbBuilder&)> damage;
    // Includes the undamaged records, which must read as usual.
    std::vector<std::vector<CString>> texts;
  } cases[] = {
      // Its offset equals the next one's (the end of the file for the last).
      {"a zero-length first record", [](PdbBuilder& b) { b.records[0].clear(); }, {empty, second, third}},
      {"a zero-length middle record", [](PdbBuilder& b) { b.records[1].clear(); }, {first, empty, third}},
      {"a zero-length last record", [](PdbBuilder& b) { b.records[2].clear(); }, {first, second, empty}},
      {"a value offset past its record's end", [](PdbBuilder& b) { b.records[0][3] = 40; },
       {{u"ab", u"0.00"}, second, third}},
      {"a record too short for its value offsets", [](PdbBuilder& b) { b.records[1].resize(3); },
       {first, empty, third}},
      {"a text without its NUL", [](PdbBuilder& b) { b.records[2].resize(7); },
       {first, second, {u"xyz", u"0.00"}}},
      // 1.5 ends in four zero bytes: the cut ones read as zero, not as the
      // next record's.
      {"a value cut by its record's end", [](PdbBuilder& b) { b.records[0].resize(b.records[0].size() - 4); },
       {first, second, third}},
  };
  for (const auto& c : cases) {
    PdbBuilder b = TwoFieldTable();
    c.damage(b);
    OpenBytes(b.Build());
    ASSERT_TRUE(db.HasSchema()) << c.what << ": " << db.GetDamage();
    EXPECT_EQ(AllTexts(), c.texts) << c.what;
  }
}

TEST_F(EngineTest, DamagedLayoutsAreRefusedWithTheirReason) {
  // TwoFieldTable: schema at 102 (30 bytes), records at 132, 147 and 160, 176 bytes.
  const Bytes sound = TwoFieldTable().Build();
  // The header is 78 bytes and a record list entry 8, so 1000 records would end at 78 + 8000 =
  // 8078, and kHeaderSize + 8 holds the second record's offset. The reasons count records and
  // fields from one, the methods from zero.
  struct {
    const char* what;
    size_t at;  // a WORD or DWORD of the file set to value
    int width;
    // A definition offset of 30 gives 102 + 30 = 132, exactly the end of the field list. A first
    // record at 110 moves that end forward, leaving 2 bytes for the definition at 108.
    DWORD value;
    const char* reason;
  } cases[] = {
      {"a record count past the end", pdb::kNumRecordsOffset, 2, 1000,
       "its record list of 1000 records would end at byte 8078, past the end of the file (176 bytes)"},
      {"a record past the end", pdb::kHeaderSize + 8, 4, 177,
       "record 2 starts at byte 177, past the end of the file (176 bytes)"},
      {"a record inside the record list", pdb::kHeaderSize + 16, 4, 80,
       "record 3 starts at byte 80, before the field list (at byte 102)"},
      {"the field list inside the record list", pdb::kAppInfoIdOffset, 4, 90,
       "its field list (at byte 90) lies inside the record list (which ends at byte 102)"},
      {"a field count the block cannot hold", 102, 2, 0xFFFF,
       "its field list says 65535 fields, more than its 30 bytes can hold"},
      {"a definition past the block", 104, 2, 30,
       "the definition of field 1 (at byte 132) runs past the end of the field list (byte 132)"},
      {"a record inside the field list", pdb::kHeaderSize, 4, 110,
       "the definition of field 1 (at byte 108) runs past the end of the field list (byte 110)"},
  };
  for (const auto& c : cases) {
    Bytes file = sound;
    if (c.width == 2) {
      pdb::SetWord(file.data() + c.at, static_cast<WORD>(c.value));
    } else {
      pdb::SetDword(file.data() + c.at, c.value);
    }
    OpenBytes(file);
    EXPECT_FALSE(db.HasSchema()) << c.what;
    EXPECT_EQ(db.m_nFieldCount, 0) << c.what;
    EXPECT_EQ(db.GetDamage(), c.reason) << c.what;
  }
  // The same db must open a sound file after a refusal, with the last reason cleared.
  OpenBytes(sound);
  EXPECT_TRUE(db.HasSchema());
  EXPECT_EQ(db.GetDamage(), "");
}

// A record is read no further than its values can reach, and a text no
// further than a field can hold, however long the record says it is (a
// damaged file's last record can run gigabytes to its end).
TEST_F(EngineTest, ARecordAndItsTextAreReadWithinWhatAFieldCanHold) {
  PdbBuilder b = TwoFieldTable();
  // No NUL anywhere: the title would run to the end of the file.
  Bytes endless = Record({Bytes(300000, 'x'), Double(2)});
  pdb::SetWord(endless.data() + 2, 4);  // the price reads the title's first bytes
  b.records = {Record({Text("ab"), Double(1.5)}), endless};
  OpenBytes(b.Build());
  std::vector<BYTE> bytes;
  db.ReadRecordBytes(1, bytes);
  EXPECT_EQ(bytes.size(), pdb::kMaxRecordBytes);
  const DWORD offset = db.GetRecordOffset(1);
  EXPECT_EQ(static_cast<size_t>(db.GetFieldText(offset, 0, FieldText::kFull).GetLength()), pdb::kMaxTextChars);
  db.Seek(db.GetFieldPosition(offset, 0), CFile::begin);
  EXPECT_EQ(db.ReadTextBytes(), std::string(pdb::kMaxTextChars, 'x'));
  // Inside the bound, nothing changes: a value at the last offset a WORD
  // can say is read whole, as the record's own bytes give it.
  db.Seek(static_cast<LONGLONG>(offset) + 0xFFFF, CFile::begin);
  EXPECT_EQ(db.ReadTextBytes().size(), pdb::kMaxTextChars);
  db.ReadRecordBytes(0, bytes);
  EXPECT_EQ(bytes, Record({Text("ab"), Double(1.5)}));
}
