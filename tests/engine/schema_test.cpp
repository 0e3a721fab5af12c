/*
 * Checks how a table design becomes a database file. BuildSchemaBlock turns pairs of column name
 * and type name into the schema bytes or reports an error, and CNewPDBGenerator writes a 78-byte
 * header with that block behind it. The generator is driven in a fixed order: SetDatabase,
 * CreateDatabase, WriteSchema where a schema is wanted, then Close. The tests then look at the raw
 * bytes on the device, and one also opens the file through the engine.
 */
#include <filesystem>

#include "engine/new_pdb_generator.h"
#include "engine_fixture.h"

using namespace testing_pdb;

TEST(SchemaBlockTest, DesignTypesAndLayout) {
  // Numbers are stored high byte first: one field, its description at offset 4, then type 1, size
  // 0x7FFD = 32765, scale 0 and the name with its closing zero. That makes 2 + 2 + 6 + 6 = 16
  // bytes.
  SchemaBlockResult r = BuildSchemaBlock({{u"Title", u"TEXT"}});
  EXPECT_EQ(r.block, (Bytes{0, 1, 0, 4, 0, 1, 0x7F, 0xFD, 0, 0, 'T', 'i', 't', 'l', 'e', 0}));
  struct {
    const char16_t* design;
    unsigned type, size, scale;
  } cases[] = {
      {u"TEXT", PDB_TEXT, 32765, 0}, {u"NUMBER", PDB_DOUBLE, 18, 18}, {u"TRUE/FALSE", PDB_BOOLEAN, 0, 0},
      {u"DATE", PDB_DATE, 0, 0},     {u"TIME", PDB_TIME, 0, 0},       {u"DATE/TIME", PDB_TIMESTAMP, 0, 0},
  };
  for (const auto& c : cases) {
    PdbBuilder expected;
    expected.fields = {{PDB_BYTE, ""}, {c.type, "X", c.size, c.scale}};  // the first is dropped: no name
    expected.fields.erase(expected.fields.begin());
    EXPECT_EQ(BuildSchemaBlock({{u"", u"TEXT"}, {u"X", c.design}}).block, expected.Schema()) << CString(c.design);
  }
}

TEST(SchemaBlockTest, LimitsTheFormatCannotHold) {
  EXPECT_TRUE(BuildSchemaBlock({{u"", u"TEXT"}}).block.empty());
  EXPECT_TRUE(BuildSchemaBlock({{u"", u"TEXT"}}).error.IsEmpty());  // no named column: the caller's message
  const CString longest(u'n', 255), tooLong(u'n', 256);
  EXPECT_TRUE(BuildSchemaBlock({{longest, u"TEXT"}}).error.IsEmpty());
  EXPECT_FALSE(BuildSchemaBlock({{tooLong, u"TEXT"}}).error.IsEmpty());
  EXPECT_FALSE(BuildSchemaBlock({{u"a", u"FLOAT"}}).error.IsEmpty());
  // 250 fields of 255-character names need more than 65,535 bytes.
  std::vector<DesignColumn> many(250, DesignColumn{longest, u"NUMBER"});
  // Each field costs 2 bytes in the offset list, 6 for type, size and scale, and 256 for the name
  // with its zero: 2 + 500 + 65,500 = 66,002 bytes here.
  SchemaBlockResult r = BuildSchemaBlock(many);
  EXPECT_FALSE(r.error.IsEmpty());
  EXPECT_TRUE(r.block.empty());
  many.resize(240);  // 2 + 480 + 240 * 262 = 63,362 bytes
  EXPECT_TRUE(BuildSchemaBlock(many).error.IsEmpty());
}

class GeneratorTest : public EngineTest {};

TEST_F(GeneratorTest, NewDatabaseIsHeaderThenSchema) {
  SchemaBlockResult schema = BuildSchemaBlock({{u"Title", u"TEXT"}});
  CNewPDBGenerator gen;
  gen.SetDatabase(u"Books");
  ASSERT_TRUE(gen.CreateDatabase());
  EXPECT_EQ(gen.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size())), 16);
  EXPECT_TRUE(gen.Close());
  const Bytes file = ReadFileBytes(device.Documents("Books.pdb"));
  ASSERT_EQ(file.size(), 78u + 16u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("Books\0", 6));
  EXPECT_TRUE(std::all_of(file.begin() + 6, file.begin() + 32, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(pdb::GetWord(file.data() + pdb::kAttributesOffset), 8);
  EXPECT_EQ(pdb::GetDword(file.data() + pdb::kCreationDateOffset),
            pdb::GetDword(file.data() + pdb::kModificationDateOffset));
  const DWORD created = pdb::GetDword(file.data() + pdb::kCreationDateOffset);
  // The signed 64-bit difference may be negative; an unsigned one would wrap to a huge value if
  // the clock ticked after the file was made.
  EXPECT_LE(std::llabs(static_cast<long long>(created) - PdbTimeNow()), 5);  // now, in seconds since 1904
  EXPECT_GT(created, 3'786'825'600u);                                        // after 2024
  EXPECT_EQ(pdb::GetDword(file.data() + pdb::kAppInfoIdOffset), 78u);
  EXPECT_EQ(pdb::GetWord(file.data() + pdb::kNumRecordsOffset), 0);
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "ZNTHQRVA");
  EXPECT_EQ(Bytes(file.begin() + 78, file.end()), schema.block);
  // And the engine reads it back.
  ASSERT_TRUE(db.OpenDatabase(u"\\My Documents\\Books.pdb"));
  EXPECT_EQ(db.GetFieldName(0), CString(u"Title"));
  EXPECT_EQ(db.GetRecordCount(), 0);
  EXPECT_EQ(db.GetRecordOffset(0), 0u);
}

// The header's name field has 32 bytes, so 31 characters and a closing zero fit, while the file on
// disk keeps the whole name. The comparison reads up to that zero.
TEST_F(GeneratorTest, LongNamesAreCutInTheHeaderOnly) {
  const CString name(u"A name that is much longer than thirty-one characters");
  CNewPDBGenerator gen;
  gen.SetDatabase(name);
  ASSERT_TRUE(gen.CreateDatabase());
  gen.Close();
  const Bytes file = ReadFileBytes(device.Documents(name.ToUtf8() + ".pdb"));
  ASSERT_GE(file.size(), 78u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), name.Left(31).ToUtf8());
}

// The second name first enters a folder and then climbs out, so checking only the start of a name
// would let it through.
TEST_F(GeneratorTest, UnusableNamesCreateNothing) {
  for (const char16_t* name : {u"..\\outside", u"a\\..\\..\\b"}) {
    CNewPDBGenerator gen;
    gen.SetDatabase(name);
    EXPECT_FALSE(gen.CreateDatabase()) << CString(name);
  }
  EXPECT_TRUE(std::filesystem::is_empty(device.Documents()));
}
