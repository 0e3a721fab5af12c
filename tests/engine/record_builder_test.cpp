/*
 * Checks how typed or picked values are validated and turned into the bytes of a database record.
 * A test first opens a database with the fields it needs, because validation and building both
 * take the field types from it. It then passes one value per field, in field order. ValidateRecord
 * answers with the index of the first refused field, or -1 when it accepts them, and BuildRecord
 * with the record's bytes, or with nothing when they cannot be laid out.
 */
#include "engine/record_builder.h"

#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

// The helpers each fill one part of a FieldValue and leave the rest at its defaults, so a test
// must pick the helper that suits the field's type: text for TEXT and the numbers, time for DATE,
// TIME and TIMESTAMP.
class RecordBuilderTest : public EngineTest {
 protected:
  // A table with one field of each given type; size and scale for TEXT and NUMERIC.
  void Table(std::vector<Field> fields) {
    PdbBuilder b;
    b.fields = std::move(fields);
    OpenBytes(b.Build());
  }
  static FieldValue TextValue(const CString& text) {
    FieldValue v;
    v.text = text;
    return v;
  }
  static FieldValue TimeValue(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    FieldValue v;
    v.time.wYear = static_cast<WORD>(y);
    v.time.wMonth = static_cast<WORD>(mo);
    v.time.wDay = static_cast<WORD>(d);
    v.time.wHour = static_cast<WORD>(h);
    v.time.wMinute = static_cast<WORD>(mi);
    v.time.wSecond = static_cast<WORD>(s);
    return v;
  }
};

}  // namespace

// Each row is tried alone in a table of one field, so a refusal always shows as index 0. The rows
// sit on both sides of each limit: a CHAR takes -128 and 127 but not -129 or 128.
TEST_F(RecordBuilderTest, ValidationTable) {
  struct {
    unsigned type;
    unsigned size, scale;
    const char16_t* text;
    bool valid;
  } cases[] = {
      {PDB_CHAR, 0, 0, u"-128", true},
      {PDB_CHAR, 0, 0, u"127", true},
      {PDB_CHAR, 0, 0, u"128", false},
      {PDB_CHAR, 0, 0, u"-129", false},
      {PDB_SMALLINT, 0, 0, u"-32768", true},
      {PDB_SMALLINT, 0, 0, u"32767", true},
      {PDB_SMALLINT, 0, 0, u"32768", false},
      {PDB_LONG, 0, 0, u"2147483647", true},
      {PDB_LONG, 0, 0, u"-2147483648", false},
      {PDB_LONG, 0, 0, u"2147483648", false},
      {PDB_BYTE, 0, 0, u"255", true},
      {PDB_BYTE, 0, 0, u"256", false},
      // A negative number in an unsigned field would be stored as its low bits.
      {PDB_BYTE, 0, 0, u"-1", false},
      {PDB_BYTE, 0, 0, u"-5", false},
      {PDB_BYTE, 0, 0, u"-0", true},
      {PDB_BYTE, 0, 0, u"0", true},
      {PDB_USHORT, 0, 0, u"65535", true},
      {PDB_USHORT, 0, 0, u"65536", false},
      {PDB_USHORT, 0, 0, u"-65535", false},
      {PDB_ULONG, 0, 0, u"4294967295", true},
      {PDB_ULONG, 0, 0, u"4294967296", false},
      {PDB_ULONG, 0, 0, u"-4294967295", false},
      {PDB_ULONG, 0, 0, u"99999999999999999999999", false},
      // Whole numbers of any length beyond the range, none wrapping back into it:
      // 2^63, 2^64, 2^64 + 1, 2^65 + 1, 2^64 + 255 and 40 digits.
      {PDB_LONG, 0, 0, u"9223372036854775808", false},
      {PDB_LONG, 0, 0, u"-9223372036854775808", false},
      {PDB_LONG, 0, 0, u"18446744073709551616", false},
      {PDB_LONG, 0, 0, u"18446744073709551617", false},
      {PDB_LONG, 0, 0, u"36893488147419103233", false},
      {PDB_BYTE, 0, 0, u"18446744073709551871", false},
      {PDB_CHAR, 0, 0, u"-18446744073709551617", false},
      {PDB_ULONG, 0, 0, u"1234567890123456789012345678901234567890", false},
      {PDB_ULONG, 0, 0, u"0000000000000000000000000000004294967295", true},
      {PDB_NUMERIC, 10, 2, u"12345.67", true},
      {PDB_NUMERIC, 10, 2, u"123456.78", false},
      {PDB_NUMERIC, 10, 2, u"1.234", false},
      {PDB_NUMERIC, 10, 2, u"", true},
      // NUMERIC follows the one number rule.
      {PDB_NUMERIC, 10, 2, u"-12.5", true},
      {PDB_NUMERIC, 10, 2, u".5", true},
      {PDB_NUMERIC, 10, 2, u"abc", false},
      {PDB_NUMERIC, 10, 2, u"1,5", false},
      {PDB_NUMERIC, 10, 2, u"+1", false},
      {PDB_NUMERIC, 10, 2, u" 1", false},
      {PDB_NUMERIC, 10, 2, u"1e5", false},
      {PDB_NUMERIC, 10, 2, u"-", false},
      {PDB_NUMERIC, 10, 2, u"1.2.3", false},
      {PDB_LONG, 0, 0, u"12abc", false},
      {PDB_LONG, 0, 0, u"abc", false},
      {PDB_NUMERIC, 10, 2, u"12345.67", true},
      {PDB_NUMERIC, 10, 2, u"123456.78", false},
      {PDB_NUMERIC, 10, 2, u"1.234", false},
      {PDB_NUMERIC, 10, 2, u"", true},
      {PDB_DOUBLE, 18, 18, u"not a number", false},
      {PDB_FLOAT, 0, 0, u"", true},
      // One byte per stored character: nothing above U+00FF.
      {PDB_TEXT, 10, 0, u"caf\u00E9 \u00FF", true},
      {PDB_TEXT, 10, 0, u"5 \u20AC", false},
      {PDB_TEXT, 10, 0, u"\U0001F600", false},
      {PDB_NUMERIC, 10, 2, u"1\u0663", false},
  };
  for (const auto& c : cases) {
    // Opens a new database for each row, so db has the row's type before ValidateRecord reads it.
    Table({{c.type, "F", c.size, c.scale}});
    EXPECT_EQ(ValidateRecord(db, {TextValue(c.text)}), c.valid ? -1 : 0) << c.type << " " << CString(c.text);
  }
}

// What export writes for a stored value is taken back: the lowest LONG and a
// NUMERIC with more digits after its point than its scale. A kept value is
// stored as it was, unchecked.
TEST_F(RecordBuilderTest, ExportFormsAreTakenWhereTheEditorsAreNot) {
  Table({{PDB_LONG, "L"}, {PDB_NUMERIC, "N", 10, 2}, {PDB_DATE, "D"}});
  FieldValue zeroDate;
  // With kept bytes set, the year 1800 below must not matter, although a DATE picked with that
  // year is refused.
  zeroDate.kept = {0, 0};
  zeroDate.time.wYear = 1800;
  const std::vector<FieldValue> values = {TextValue(u"-2147483648"), TextValue(u"1.234"), zeroDate};
  EXPECT_EQ(ValidateRecord(db, values), 0);
  // With the LONG now in range, the check gets as far as the NUMERIC: 1.234 has three decimals
  // against a scale of 2.
  EXPECT_EQ(ValidateRecord(db, {TextValue(u"1"), TextValue(u"1.234"), zeroDate}), 1);
  // The lowest LONG only: a NUMERIC's scale is one rule for every entry.
  EXPECT_EQ(ValidateRecord(db, values, ValueForms::kExport), 1);
  EXPECT_EQ(ValidateRecord(db, {TextValue(u"-2147483648"), TextValue(u"1.23"), zeroDate}, ValueForms::kExport), -1);
  // BuildRecord does not repeat the validation: it stores values that were refused above. The
  // lowest LONG becomes 0x80000000, the NUMERIC keeps its third decimal as text, and the date is
  // written from its two kept bytes.
  EXPECT_EQ(*BuildRecord(db, values), Record({U32(0x80000000), Text("1.234"), U16(0)}));
  // The export form widens the range by a single value, so one below the lowest LONG is still out
  // of range, and is reported differently from text that is no number.
  EXPECT_EQ(ReadNumber(PDB_LONG, u"-2147483649", ValueForms::kExport).status, NumberReading::kOutOfRange);
  EXPECT_EQ(ReadNumber(PDB_LONG, u"x", ValueForms::kExport).status, NumberReading::kNotNumber);
}

// The length is counted on the text as entered, with \r\n as two characters, though only \n is
// stored. So 32763 characters and a line break make 32765 and just fit, while 32764 and a break
// make 32766 and do not.
TEST_F(RecordBuilderTest, TextLengthCountsLineBreaksAsTwo) {
  Table({{PDB_TEXT, "Notes", 32765, 0}});
  EXPECT_EQ(ValidateRecord(db, {TextValue(CString(u'x', 32765))}), -1);
  EXPECT_EQ(ValidateRecord(db, {TextValue(CString(u'x', 32766))}), 0);
  EXPECT_EQ(ValidateRecord(db, {TextValue(CString(u'x', 32763) + u"\r\n")}), -1);
  EXPECT_EQ(ValidateRecord(db, {TextValue(CString(u'x', 32764) + u"\r\n")}), 0);
}

TEST_F(RecordBuilderTest, DatesOutsideTheStorableYearsAreRefused) {
  Table({{PDB_DATE, "When"}, {PDB_TIMESTAMP, "Stamp"}});
  // The DATE limits do not bind a TIMESTAMP: 1800 and 2100 pass there.
  EXPECT_EQ(ValidateRecord(db, {TimeValue(1904, 1, 1), TimeValue(1800, 1, 1)}), -1);
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2031, 12, 31), TimeValue(2100, 1, 1)}), -1);
  EXPECT_EQ(ValidateRecord(db, {TimeValue(1903, 12, 31), TimeValue(2000, 1, 1)}), 0);
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2032, 1, 1), TimeValue(2000, 1, 1)}), 0);
  // A DATE/TIME the display cannot convert would show as another time.
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2000, 1, 1), TimeValue(100, 1, 1)}), -1);
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2000, 1, 1), TimeValue(99, 3, 1, 10, 20, 30)}), 1);
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2000, 1, 1), TimeValue(0, 1, 1)}), 1);
  // 2001 is no leap year, so February 29 is refused even though year, month and day are each in
  // range.
  EXPECT_EQ(ValidateRecord(db, {TimeValue(2000, 1, 1), TimeValue(2001, 2, 29)}), 1);
  EXPECT_EQ(InvalidValueMessage(db, 0), CString(u"The value you entered isn't valid for [When]"));
}

// B and C are both out of range, but only B's index is returned. A holds exactly its size of 3 and
// passes.
TEST_F(RecordBuilderTest, ValidationStopsAtTheFirstBadField) {
  Table({{PDB_TEXT, "A", 3, 0}, {PDB_CHAR, "B"}, {PDB_CHAR, "C"}});
  EXPECT_EQ(ValidateRecord(db, {TextValue(u"abc"), TextValue(u"999"), TextValue(u"999")}), 1);
}

TEST_F(RecordBuilderTest, ConversionTable) {
  struct {
    unsigned type;
    FieldValue value;
    Bytes stored;
  } cases[] = {
      {PDB_TEXT, TextValue(u"a\r\nb"), Text("a\nb")},
      {PDB_TEXT, TextValue(u"\u20AC"), {0xAC, 0}},
      {PDB_TEXT, TextValue(u""), {0}},
      {PDB_NUMERIC, TextValue(u"12.5"), Text("12.5")},
      {PDB_DOUBLE, TextValue(u"1.5"), Double(1.5)},
      {PDB_DOUBLE, TextValue(u""), Double(0)},
      {PDB_FLOAT, TextValue(u"1.5"), Float(1.5f)},
      {PDB_LONG, TextValue(u"-1"), U32(0xFFFFFFFF)},
      {PDB_SMALLINT, TextValue(u"-2"), U16(0xFFFE)},
      {PDB_CHAR, TextValue(u"-1"), U8(0xFF)},
      {PDB_BYTE, TextValue(u"7"), U8(7)},
      {PDB_DATE, TimeValue(2007, 3, 15), {0xCE, 0x6F}},
      {PDB_TIME, TimeValue(2000, 1, 1, 9, 5), {9, 5}},
      {PDB_TIMESTAMP, TimeValue(2007, 3, 15, 9, 5, 7), Timestamp(2007, 3, 15, 9, 5, 7)},
  };
  for (auto& c : cases) {
    Table({{c.type, "F", 32765, 0}});
    std::optional<std::vector<BYTE>> record = BuildRecord(db, {c.value});
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, Record({c.stored})) << "type " << c.type;
  }
}

TEST_F(RecordBuilderTest, BooleanStoresItsSelectionAndNothingChosenIsFalse) {
  Table({{PDB_BOOLEAN, "Done"}});
  // -1 stands for nothing chosen and must be stored as 0, not as a nonzero byte that would read as
  // true.
  for (int selection : {0, 1, -1}) {
    FieldValue v;
    v.selection = selection;
    EXPECT_EQ(*BuildRecord(db, {v}), Record({U8(selection == 1 ? 1 : 0)})) << selection;
  }
}

TEST_F(RecordBuilderTest, LongTextsAreCutAndRecordsMustFitTheirOffsets) {
  Table({{PDB_TEXT, "A", 65535, 0}, {PDB_TEXT, "B", 65535, 0}, {PDB_TEXT, "C", 65535, 0}});
  const FieldValue exact = TextValue(CString(u'x', 32767)), over = TextValue(CString(u'y', 32768));
  std::optional<std::vector<BYTE>> r = BuildRecord(db, {exact, TextValue(u""), over});
  ASSERT_TRUE(r);
  // The 6 is three offsets of two bytes, and each text ends in a zero byte. The sum is 65542, yet
  // the record is accepted, because the limit applies to where a field begins: the third starts at
  // 6 + 32768 + 1 = 32775.
  EXPECT_EQ(r->size(), 6u + 32768u + 1u + 32767u);  // 32767 kept whole, 32768 cut to 32766
  // Three long values: the third would begin beyond byte 65,535.
  const FieldValue big = TextValue(CString(u'z', 32767));
  // Here the third field would start at 6 + 2 * 32768 = 65542, which two bytes cannot hold, so
  // even an empty text there makes the build fail.
  EXPECT_FALSE(BuildRecord(db, {big, big, TextValue(u"")}));
}
