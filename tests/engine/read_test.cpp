#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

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
  EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(0), 5, 2), CString());
}

TEST_F(EngineTest, GapAndDefinitionsOutOfOrderReadThroughTheirOffsets) {
  PdbBuilder b = TwoFieldTable();
  b.gap = 2;
  b.definitionsReversed = true;
  b.fields.push_back({PDB_BOOLEAN, "Done"});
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
  // The first file is free again.
  CPDBDatabase second;
  EXPECT_TRUE(second.OpenDatabase(kPath));
  // And the open one is not.
  EXPECT_FALSE(second.OpenDatabase(u"\\My Documents\\o.pdb"));
}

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
    AllTexts(0);
    AllTexts(2);
  }
  // The whole file still reads the same afterwards.
  OpenBytes(full);
  EXPECT_EQ(AllTexts()[2][0], CString(u"some text"));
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
  Bytes hostile(pdb::kHeaderSize);
  std::memcpy(hostile.data() + pdb::kTypeOffset, "ZNTHQRVA", 8);
  pdb::SetDword(hostile.data() + pdb::kAppInfoIdOffset, pdb::kHeaderSize);
  pdb::PutWord(hostile, count);
  for (WORD f = 0; f < count; ++f) pdb::PutWord(hostile, static_cast<WORD>(2 + 2 * count + f));
  hostile.insert(hostile.end(), 60000, 'x');
  OpenBytes(hostile);
  ASSERT_EQ(db.m_nFieldCount, count);
  size_t total = 0;
  for (WORD f = 0; f < count; ++f) total += static_cast<size_t>(db.GetFieldName(f).GetLength());
  EXPECT_LE(total, hostile.size());
  EXPECT_GT(db.GetFieldName(0).GetLength(), 255) << "the first name is whole";
}

TEST_F(EngineTest, HostileNumbersStayWithinTheFile) {
  PdbBuilder b = TwoFieldTable();
  Bytes file = b.Build();
  // 65,535 fields whose definitions all point at one long run without a NUL.
  Bytes hostile(file.begin(), file.begin() + pdb::kHeaderSize);
  pdb::SetWord(hostile.data() + pdb::kNumRecordsOffset, 0xFFFF);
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
  EXPECT_EQ(db.GetFieldText(0xFFFFFFFF, 3, 2).GetLength(), 0);
}
