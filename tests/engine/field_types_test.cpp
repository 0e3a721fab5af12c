// Walks the table of field types: each entry's readings must agree with one
// another (what is shown or exported reads back to the same bytes), with the
// record builder (the bytes it writes) and with what the browser's order and
// stats make of the same values.
#include "engine/field_types.h"

#include <cmath>
#include <optional>

#include "engine/column_stats.h"
#include "engine/record_builder.h"
#include "engine/record_order.h"
#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

Bytes Date(unsigned y, unsigned m, unsigned d) { return U16((y - 1904) * 512 + m * 32 + d); }
Bytes I32(long v) { return U32(static_cast<unsigned long>(v) & 0xFFFFFFFF); }

// 8-bit stored text as the UTF-8 a user would type for it.
std::string Utf8(const std::string& latin1) { return CString::FromLatin1(latin1).ToUtf8(); }

class FieldTypesTest : public EngineTest {
 protected:
  // One field of type (size 40, scale 2), the records holding values.
  void Table(unsigned type, const std::vector<Bytes>& values = {}) {
    db.CloseDatabase();
    PdbBuilder b;
    b.fields = {{type, "F", 40, 2}};
    for (const Bytes& v : values) b.records.push_back(Record({v}));
    OpenBytes(b.Build());
  }
  // The bytes the record builder stores for utf8 typed into the field, as
  // every entry reads it; nullopt when the entry refuses it.
  std::optional<Bytes> Typed(const std::string& utf8) {
    FieldValue value;
    if (!FieldTypeOf(db.GetFieldType(0)).parse(utf8, value)) return std::nullopt;
    std::vector<BYTE> record;
    if (CheckAndBuildRecord(db, {value}, ValueForms::kExport, record) != -1) return std::nullopt;
    return Bytes(record.begin() + 2, record.end());
  }
  // Record r's value bytes, as StoredValueBytes gives them.
  Bytes Stored(WORD r) { return StoredValueBytes(db, r, 0); }
};

// Stored values of every type; shown: whether the display text reads back
// to them (the display rounds numbers to the decimal digits and writes a
// TIME without its zeros).
struct Sample {
  unsigned type;
  Bytes value;
  bool shown;
};
const Sample kSamples[] = {
    {PDB_TEXT, Text("plain"), true},
    {PDB_TEXT, Text("two\nlines \xe9\xff"), true},
    {PDB_TEXT, Text(""), true},
    {PDB_NUMERIC, Text("-12.25"), true},
    {PDB_NUMERIC, Text(""), true},
    {PDB_DOUBLE, Double(-12.5), true},
    {PDB_DOUBLE, Double(1.5e300), true},
    {PDB_DOUBLE, Double(5e-324), false},
    {PDB_DOUBLE, Double(-0.0), true},
    {PDB_DOUBLE, Double(HUGE_VAL), true},
    {PDB_FLOAT, Float(0.25f), true},
    {PDB_FLOAT, Float(0.1f), false},
    {PDB_FLOAT, Float(-3.4e38f), false},
    {PDB_LONG, I32(-2147483647), true},
    {PDB_LONG, I32(2147483647), true},
    {PDB_LONG, I32(-2147483647 - 1), false},  // export writes it; the editor's range ends one above
    {PDB_SMALLINT, U16(0x8000), true},
    {PDB_SMALLINT, U16(32767), true},
    {PDB_CHAR, U8(0x80), true},
    {PDB_CHAR, U8(127), true},
    {PDB_BYTE, U8(255), true},
    {PDB_USHORT, U16(65535), true},
    {PDB_ULONG, U32(4294967295UL), true},
    {PDB_BOOLEAN, U8(0), true},
    {PDB_BOOLEAN, U8(1), true},
    {PDB_DATE, Date(1904, 1, 1), true},
    {PDB_DATE, Date(2000, 2, 29), true},
    {PDB_DATE, Date(2031, 12, 31), true},
    {PDB_TIME, {0, 0}, false},
    {PDB_TIME, {23, 59}, false},
    {PDB_TIMESTAMP, Timestamp(2007, 3, 15, 9, 5, 30), true},
    {PDB_TIMESTAMP, Timestamp(100, 1, 1, 0, 0, 1), true},
};

}  // namespace

TEST_F(FieldTypesTest, WhatIsShownAndExportedReadsBackToTheSameBytes) {
  for (const Sample& s : kSamples) {
    Table(s.type, {s.value});
    const FieldType& type = FieldTypeOf(static_cast<WORD>(s.type));
    const Bytes stored = Stored(0);
    SCOPED_TRACE(CString(type.name).ToUtf8() + " " + ::testing::PrintToString(s.value));
    std::string exported;
    if (type.IsText()) {
      exported = Utf8(std::string(s.value.begin(), s.value.end() - 1));
    } else {
      type.stored(stored.data(), exported);
    }
    EXPECT_EQ(Typed(exported), stored) << "exported as " << exported;
    if (s.shown) {
      const std::string shown = db.GetFieldText(db.GetRecordOffset(0), 0, FieldText::kFull).ToUtf8();
      EXPECT_EQ(Typed(shown), stored) << "shown as " << shown;
    }
  }
}

TEST_F(FieldTypesTest, EntriesAgreeWithTheBuilderAndTheCatalogue) {
  for (WORD code = 0; code <= 16; ++code) {
    const FieldType& type = FieldTypeOf(code);
    SCOPED_TRACE(code);
    const bool known = code >= PDB_TEXT && code <= PDB_BYTE;
    EXPECT_EQ(type.HasValue(), known);
    EXPECT_EQ(type.code, known ? code : 0);
    EXPECT_EQ(CDatatypeConversion::GetTypeName(code), CString(type.name));
    if (!known) continue;
    EXPECT_EQ(type.IsText(), type.storedSize == 0);
    EXPECT_EQ(type.IsNumber(), IsNumberType(code));
    EXPECT_EQ(IsSummableType(code), type.summable);
    // Every fixed-size value the builder writes has the entry's size.
    Table(code);
    for (const Sample& s : kSamples) {
      if (s.type != code || type.IsText()) continue;
      EXPECT_EQ(s.value.size(), type.storedSize);
      std::string exported;
      type.stored(s.value.data(), exported);
      const std::optional<Bytes> built = Typed(exported);
      ASSERT_TRUE(built) << exported;
      EXPECT_EQ(built->size(), type.storedSize);
    }
  }
  EXPECT_EQ(&FieldTypeOf(0), &FieldTypeOf(0xFFFF));
}

// The browser orders a column by the numbers stats sums: NUMERIC included,
// whose texts "10" and "9" order as numbers, not as texts.
TEST_F(FieldTypesTest, TheOrderAgreesWithTheNumbersStatsSees) {
  const struct {
    unsigned type;
    std::vector<Bytes> values;
  } cases[] = {
      {PDB_NUMERIC, {Text("10"), Text("9"), Text("-2.5"), Text("100"), Text("")}},
      {PDB_DOUBLE, {Double(3), Double(-1e300), Double(2.5), Double(HUGE_VAL)}},
      {PDB_FLOAT, {Float(0.5f), Float(-0.75f), Float(1e30f)}},
      {PDB_LONG, {I32(-5), I32(7), I32(-2147483647)}},
      {PDB_ULONG, {U32(4294967295UL), U32(0), U32(12)}},
      {PDB_USHORT, {U16(65535), U16(2), U16(300)}},
  };
  for (const auto& c : cases) {
    Table(c.type, c.values);
    SCOPED_TRACE(c.type);
    const std::optional<ColumnValues> stats = ComputeColumnValues(db, 0);
    ASSERT_TRUE(stats);
    const std::vector<WORD> order = SortedRecordOrder(db, 0, false);
    const FieldType& type = FieldTypeOf(static_cast<WORD>(c.type));
    std::vector<double> numbers;
    for (WORD r : order) numbers.push_back(ValueNumber(db, db.GetRecordOffset(r), 0, type));
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(numbers.front(), stats->minimum);
    EXPECT_EQ(numbers.back(), stats->maximum);
  }
}

// The near-misses of each type's form: one reading refuses them, whoever
// types them (the editor's check, add, set, import and SQL all read a value
// through FieldType::parse and the builder).
TEST_F(FieldTypesTest, NearMissesAreRefusedByTheOneReading) {
  const struct {
    unsigned type;
    const char* text;
  } cases[] = {
      {PDB_DATE, "2020-02-30"}, {PDB_DATE, "2021-02-29"},          {PDB_DATE, "1903-12-31"},
      {PDB_DATE, "2032-01-01"}, {PDB_DATE, "2020-13-01"},          {PDB_DATE, "2020-00-10"},
      {PDB_TIME, "24:00"},      {PDB_TIME, "23:60"},               {PDB_TIME, "9:05"},
      {PDB_TIMESTAMP, "2020-02-30 10:00"}, {PDB_TIMESTAMP, "2020-01-01 24:00"},
      {PDB_TIMESTAMP, "2020-01-01 10:00:60"}, {PDB_NUMERIC, "1.234"}, {PDB_NUMERIC, "1e3"},
      {PDB_BOOLEAN, "yes"},     {PDB_LONG, "2147483648"},         {PDB_BYTE, "-1"},
      {PDB_DOUBLE, "1e999"},
  };
  for (const auto& c : cases) {
    Table(c.type);
    EXPECT_EQ(Typed(c.text), std::nullopt) << c.type << " " << c.text;
  }
  // And one step inside each bound is taken.
  for (const auto& [type, text] : {std::pair<unsigned, const char*>{PDB_DATE, "2020-02-29"},
                                   {PDB_TIME, "23:59"},
                                   {PDB_TIMESTAMP, "2020-01-01 23:59:59"},
                                   {PDB_NUMERIC, "1.23"}}) {
    Table(type);
    EXPECT_NE(Typed(text), std::nullopt) << type << " " << text;
  }
}

// The builder itself refuses a time no clock shows, however it is given.
TEST_F(FieldTypesTest, TheBuilderRefusesATimePastTheDay) {
  Table(PDB_TIME);
  FieldValue v;
  v.time.wHour = 24;
  EXPECT_EQ(ValidateRecord(db, {v}), 0);
  v.time.wHour = 23;
  v.time.wMinute = 59;
  EXPECT_EQ(ValidateRecord(db, {v}), -1);
}
