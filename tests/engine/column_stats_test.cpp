#include "engine/column_stats.h"

#include <cmath>

#include "engine/field_actions.h"
#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

class ColumnStatsTest : public EngineTest {
 protected:
  // A TEXT field, then one field of `type` holding `values`.
  void Table(unsigned type, const std::vector<Bytes>& values, unsigned size = 0) {
    db.CloseDatabase();
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "Name", 10}, {type, "Value", size}};
    for (const Bytes& v : values) b.records.push_back(Record({Text("n"), v}));
    OpenBytes(b.Build());
    db.UseDecimalDigits(&digits);
  }
  int digits = 2;
};

TEST_F(ColumnStatsTest, SixTypesAreReadAndFormatted) {
  struct {
    unsigned type;
    std::vector<Bytes> values;
    int digits;
    std::vector<CString> want;  // maximum, minimum, sum, average
  } cases[] = {
      {PDB_DOUBLE, {Double(1.5), Double(2.5), Double(5)}, 2, {u"5.00", u"1.50", u"9.00", u"3.00"}},
      {PDB_DOUBLE, {Double(1.5), Double(2.5), Double(5)}, 0, {u"5", u"1", u"9", u"3"}},
      {PDB_DOUBLE, {Double(1.5), Double(2.5), Double(5)}, 8, {u"5.000000", u"1.500000", u"9.000000", u"3.000000"}},
      {PDB_DOUBLE, {Double(-7.25)}, 2, {u"-7.25", u"-7.25", u"-7.25", u"-7.25"}},
      {PDB_FLOAT, {Float(0.5f), Float(-1.25f)}, 2, {u"0.50", u"-1.25", u"-0.75", u"-0.37"}},
      {PDB_LONG, {U32(static_cast<unsigned long>(-5L) & 0xFFFFFFFF), U32(10)}, 1, {u"10.0", u"-5.0", u"5.0", u"2.5"}},
      {PDB_ULONG, {U32(4294967295UL), U32(1)}, 0, {u"4294967295", u"1", u"4294967296", u"2147483648"}},
      {PDB_USHORT, {U16(65535), U16(1)}, 0, {u"65535", u"1", u"65536", u"32768"}},
      // NUMERIC text read as a number; a text that does not start with one counts 0.
      {PDB_NUMERIC, {Text("12.5"), Text("abc"), Text(" 3x")}, 2, {u"12.50", u"0.00", u"15.50", u"5.16"}},
  };
  for (const auto& c : cases) {
    Table(c.type, c.values, 20);
    digits = c.digits;
    const ColumnStatistics s = ComputeColumnStatistics(db, 1);
    EXPECT_EQ((std::vector<CString>{s.maximum, s.minimum, s.sum, s.average}), c.want) << "type " << c.type;
  }
}

TEST_F(ColumnStatsTest, OtherTypesNoRecordsAndNoColumnGiveEmptyTexts) {
  for (unsigned type : {PDB_TEXT, PDB_SMALLINT, PDB_TIMESTAMP, PDB_TIME, PDB_DATE, PDB_CHAR, PDB_BOOLEAN, PDB_BYTE}) {
    Table(type, {}, 10);
    EXPECT_FALSE(IsSummableType(static_cast<WORD>(type)));
    EXPECT_FALSE(ComputeColumnValues(db, 1)) << type;
  }
  Table(PDB_DOUBLE, {});  // no records: nothing to divide by
  const ColumnStatistics s = ComputeColumnStatistics(db, 1);
  EXPECT_TRUE(s.maximum.IsEmpty() && s.minimum.IsEmpty() && s.sum.IsEmpty() && s.average.IsEmpty());
  Table(PDB_DOUBLE, {Double(1)});
  EXPECT_TRUE(ComputeColumnValues(db, 1));
  EXPECT_FALSE(ComputeColumnValues(db, -1));
  EXPECT_FALSE(ComputeColumnValues(db, 2));
}

// Over some records only (a filtered browser's): the average divides by the
// records counted, and numbers past the table's end count for nothing.
TEST_F(ColumnStatsTest, AnOrderCountsItsRecordsOnly) {
  Table(PDB_DOUBLE, {Double(1), Double(-8), Double(4), Double(100)});
  const std::vector<WORD> some = {2, 0, 9};
  const ColumnStatistics s = ComputeColumnStatistics(db, 1, &some);
  EXPECT_EQ((std::vector<CString>{s.maximum, s.minimum, s.sum, s.average}),
            (std::vector<CString>{u"4.00", u"1.00", u"5.00", u"2.50"}));
  const std::vector<WORD> none = {7}, empty;
  EXPECT_FALSE(ComputeColumnValues(db, 1, &none));
  EXPECT_FALSE(ComputeColumnValues(db, 1, &empty));
  EXPECT_EQ(ComputeColumnValues(db, 1)->sum, 97);  // no order: every record
}

TEST(CallNumberDigits, KeepsOnlyDigits) {
  struct {
    const char16_t* text;
    const char16_t* number;
  } cases[] = {
      {u"+49 (30) 123-45 67", u"49301234567"},
      {u"no digits", u""},
      {u"", u""},
      {u"12.50", u"1250"},
      {u"٣1\u00B2", u"1"},  // other scripts' digits and superscripts are not 0 to 9
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallNumberDigits(c.text), CString(c.number)) << CString(c.text);
  }
}

}  // namespace

// Summed with compensation: what a plain running sum loses to rounding is
// kept, and a value that is not finite still gives the plain answer.
TEST_F(ColumnStatsTest, SumsAreCompensated) {
  std::vector<Bytes> values = {Double(1e16), Double(1), Double(-1e16)};
  for (int i = 0; i < 5000; ++i) values.push_back(Double(0.1));
  Table(PDB_DOUBLE, values);
  std::optional<ColumnValues> v = ComputeColumnValues(db, 1);
  ASSERT_TRUE(v);
  EXPECT_NEAR(v->sum, 501.0, 1e-9);  // a plain sum gives 500 or less
  Table(PDB_DOUBLE, {Double(1e308), Double(1e308), Double(-1)});
  EXPECT_EQ(ComputeColumnValues(db, 1)->sum, HUGE_VAL);
  Table(PDB_DOUBLE, {Double(HUGE_VAL), Double(-HUGE_VAL), Double(1)});
  EXPECT_TRUE(std::isnan(ComputeColumnValues(db, 1)->sum));
}
