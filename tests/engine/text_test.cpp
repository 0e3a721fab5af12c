/*
 * Pins down the text shown for stored field values, in full and in the short form of the grid, and
 * the packing of dates and timestamps beneath it. The fixture's Show builds a database of one
 * field and one record, opens it and reads that field back, so a case goes through opening and
 * decoding together. Show also hands the database the number of decimals by address, and the
 * database reads it through that pointer later on. The last two tests call the date helpers and
 * the type catalogue directly and need no database.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

class TextTest : public EngineTest {
 protected:
  // The locale is process-wide and can change how dates are formatted, so it is fixed before each
  // test.
  void SetUp() override { std::setlocale(LC_TIME, "C"); }

  // One field of the given type holding value; its text in the given mode.
  CString Show(unsigned type, const Bytes& value, FieldText mode = FieldText::kFull, int digits = 2) {
    PdbBuilder b;
    b.fields = {{type, "F", 18, 2}};
    b.records = {Record({value})};
    OpenBytes(b.Build());
    // The database keeps the address, not the number, so the text must be read while digits is
    // still alive.
    db.UseDecimalDigits(&digits);
    return db.GetFieldText(db.GetRecordOffset(0), 0, mode);
  }
};

}  // namespace

TEST_F(TextTest, EveryStoredType) {
  // Values are given as stored, high byte first. Types 0 and 15 lie just outside the known ones
  // and show as empty text.
  struct {
    unsigned type;
    Bytes value;
    const char16_t* text;
  } cases[] = {
      {PDB_TEXT, Text("ab"), u"ab"},
      {PDB_TEXT, Text("\xAC"), u"\u00AC"},  // a stored byte is the code point of its value
      {PDB_DOUBLE, Double(1.5), u"1.50"},
      {PDB_FLOAT, Float(1.5f), u"1.50"},
      {PDB_FLOAT, Float(12345678.0f), u"12345678.00"},  // FLOAT never uses %e
      {PDB_LONG, U32(0xFFFFFFFF), u"-1"},
      {PDB_SMALLINT, U16(0xFFFF), u"-1"},
      {PDB_TIMESTAMP, Timestamp(2007, 3, 15, 9, 5, 0), u"2007-03-15 09:05:00"},
      {PDB_TIMESTAMP, Timestamp(2007, 3, 15, 0, 0, 0), u"2007-03-15"},
      {PDB_TIME, {13, 7}, u"13:7"},
      {PDB_TIME, {9, 5}, u"9:5"},
      {PDB_DATE, {0xCE, 0x6F}, u"2007-03-15"},
      {PDB_DATE, {0xFF, 0x9F}, u"2031-12-31"},
      {PDB_DATE, {0x00, 0x21}, u"1904-01-01"},
      {PDB_CHAR, U8(0xFF), u"-1"},
      {PDB_BOOLEAN, U8(2), u"TRUE"},
      {PDB_BOOLEAN, U8(0), u"FALSE"},
      {PDB_NUMERIC, Text("12.3456"), u"12.3456"},
      {PDB_ULONG, U32(0xFFFFFFFF), u"4294967295"},
      {PDB_USHORT, U16(0xFFFF), u"65535"},
      {PDB_BYTE, U8(0xFF), u"255"},
      {0, U8(1), u""},
      {15, U8(1), u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.type, c.value), CString(c.text)) << "type " << c.type;
}

TEST_F(TextTest, NumbersUseFixedBelowTenMillionAndCutDecimals) {
  // The limit is tested on the signed value, so -50000000 stays fixed while 9999999 turns to an
  // exponent. Decimals are cut from printf's six: 2.999999 with 2 digits gives 2.99, and 9 digits
  // can give no more than six. With 0 digits the point goes too.
  struct {
    double value;
    int digits;
    const char16_t* text;
  } cases[] = {
      {1.5, 2, u"1.50"},
      {1.5, 0, u"1"},
      {1.5, 9, u"1.500000"},
      {2.999999, 2, u"2.99"},  // cut, never rounded
      {9999998.5, 2, u"9999998.50"},
      {9999999, 2, u"9.99e+06"},
      {10000000, 2, u"1.00e+07"},
      {12345678, 2, u"1.23e+07"},
      {12345678, 0, u"1e+07"},
      {-50000000, 2, u"-50000000.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(PDB_DOUBLE, Double(c.value), FieldText::kFull, c.digits), CString(c.text)) << c.value;
  // With every place kept the text is printf's "%f", whatever shortcut finds it:
  // typed decimals, halfway cases, the edges of 2^29, tiny and random numbers.
  std::vector<double> values = {0.0, -0.0, 19.99, -19.99, 0.1, 0.0000005, 0.0000015, 0.0000025, 1e-7, -1e-7, 5e-7,
                                4.9e-324, 0x1p29, -0x1p29, 0x1p29 - 1, 536870911.999999, 536870911.9999995,
                                123456.125, 9999998.75, 2.675, 1.0000005, 0.30000000000000004, -6e8 - 0.5, -1e15 / 3,
                                0.0078125, 0.0234375, -0.0078125, 1000.0078125};  // the last four: ties, to even
  // The seed is fixed so that a failing value turns up again on the next run.
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 2000; ++i) {
    // Up to nine decimals, as a user might type: 1234567890 / 10^3 - 1e8 is -98765432.11.
    values.push_back(static_cast<double>(random() % 2000000000) / std::pow(10.0, random() % 10) - 1e8);
    ULONGLONG bits = random();
    double any;
    // Random bits reach exponents that arithmetic on typed numbers would not; NaN, infinities and
    // large magnitudes are dropped below.
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any) && std::fabs(any) < 9999999) values.push_back(any);
  }
  for (double v : values) {
    if (!(v < 9999999)) continue;  // shown as %e
    // Room for the longest "%f" of a double: a sign, 309 digits, the point and six decimals make
    // 317 characters.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", v);
    EXPECT_EQ(Show(PDB_DOUBLE, Double(v), FieldText::kFull, 9), CString::FromUtf8(expected)) << expected;
  }
  // NUMERIC text is never cut.
  EXPECT_EQ(Show(PDB_NUMERIC, Text("12.3456"), FieldText::kFull, 0), CString(u"12.3456"));
}

TEST_F(TextTest, ApplyDecimalDigitsRules) {
  int digits = 2;
  db.UseDecimalDigits(&digits);
  EXPECT_EQ(db.ApplyDecimalDigits(u""), CString());
  EXPECT_EQ(db.ApplyDecimalDigits(u"15"), CString(u"15"));
  EXPECT_EQ(db.ApplyDecimalDigits(u"1.5"), CString(u"1.5"));  // fewer decimals than kept
  EXPECT_EQ(db.ApplyDecimalDigits(u"1.234568e+07"), CString(u"1.23e+07"));
  // Changing the variable is enough, with no second UseDecimalDigits.
  digits = 0;
  EXPECT_EQ(db.ApplyDecimalDigits(u"3.75"), CString(u"3"));
}

// The dots come as soon as 51 characters are taken, even if none follow: 50 stay as they are, 51
// gain "...".
TEST_F(TextTest, LongTextIsCutAfterFiftyOneCharactersInTheGrid) {
  const std::string fifty(50, 'a'), fiftyOne(51, 'b'), sixty(60, 'c');
  EXPECT_EQ(Show(PDB_TEXT, Text(fifty), FieldText::kShort), CString::FromUtf8(fifty));
  EXPECT_EQ(Show(PDB_TEXT, Text(fiftyOne), FieldText::kShort), CString::FromUtf8(fiftyOne + "..."));
  EXPECT_EQ(Show(PDB_TEXT, Text(sixty), FieldText::kShort), CString::FromUtf8(std::string(51, 'c') + "..."));
  EXPECT_EQ(Show(PDB_TEXT, Text(sixty), FieldText::kFull), CString::FromUtf8(sixty));
  // A line feed or an 8-bit character counts as one character, at the cut too.
  const std::string e = "\xE9";  // é as stored
  EXPECT_EQ(Show(PDB_TEXT, Text(std::string(50, 'a') + e + "z"), FieldText::kShort), CString::FromUtf8(std::string(50, 'a') + "é..."));
  // The line feed is the 50th character and b the 51st, so c is cut, although the line feed shows
  // as two blanks.
  EXPECT_EQ(Show(PDB_TEXT, Text(std::string(49, 'a') + "\nbc"), FieldText::kShort), CString::FromUtf8(std::string(49, 'a') + "  b..."));
  std::string manyE, shown;
  for (int i = 0; i < 70; ++i) manyE += e;
  for (int i = 0; i < 51; ++i) shown += "é";
  EXPECT_EQ(Show(PDB_TEXT, Text(manyE), FieldText::kShort), CString::FromUtf8(shown + "..."));
}

// Only TEXT has its line feeds replaced; NUMERIC keeps them even in the grid.
TEST_F(TextTest, LineFeedsInBothModes) {
  EXPECT_EQ(Show(PDB_TEXT, Text("one\ntwo"), FieldText::kShort), CString(u"one  two"));
  EXPECT_EQ(Show(PDB_TEXT, Text("one\ntwo"), FieldText::kFull), CString(u"one\r\ntwo"));
  EXPECT_EQ(Show(PDB_NUMERIC, Text("1\n2"), FieldText::kShort), CString(u"1\n2"));
}

TEST_F(TextTest, ImpossibleDatesStillShowSomething) {
  EXPECT_EQ(Show(PDB_DATE, {0xCE, 0x00}), CString(u"00:00:00"));  // month 0, day 0
  // The time is valid, but a bad date loses it as well.
  EXPECT_EQ(Show(PDB_TIMESTAMP, Timestamp(2007, 2, 31, 10, 0, 0)), CString(u"00:00:00"));
}

TEST(DateCodingTest, PackingAndTimestamps) {
  SYSTEMTIME st;
  st.wYear = 2007;
  st.wMonth = 3;
  st.wDay = 15;
  // Seven bits of years since 1904, four of month, five of day: 103 << 9 | 3 << 5 | 15 is 0xCE6F.
  EXPECT_EQ(EncodeDate(st), 0xCE6F);
  PDBDate d = DecodeDate(0xFF9F);
  EXPECT_EQ(d.year, 2031);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);

  PDBTimestamp ts{2007, 3, 15, 9, 5, 7, 0x00010203};
  SwapTimestamp(ts);
  EXPECT_EQ(ts.year, 0xD707);
  EXPECT_EQ(ts.milliseconds, 0x03020100u);
  // Swapping twice restores the fields, which TimestampToSystemTime needs in host order.
  SwapTimestamp(ts);
  SYSTEMTIME out;
  TimestampToSystemTime(ts, out);
  EXPECT_EQ(out.wSecond, 7);
  EXPECT_EQ(out.wMilliseconds, 0x0203);  // the low 16 bits
  // That day was a Thursday, 4 in SYSTEMTIME: the weekday is not worked out.
  EXPECT_EQ(out.wDayOfWeek, 0);
}

TEST(CatalogueTest, NamesAndSizeTexts) {
  EXPECT_EQ(CDatatypeConversion::GetTypeName(2), CString(u"DOUBLE"));
  EXPECT_EQ(CDatatypeConversion::GetTypeName(10), CString(u"BOOLEAN"));
  EXPECT_EQ(CDatatypeConversion::GetTypeName(0), CString());
  EXPECT_EQ(CDatatypeConversion::GetTypeName(15), CString());
  EXPECT_EQ(CDatatypeConversion::GetTypeSizeText(6), CString(u"18"));
  EXPECT_EQ(CDatatypeConversion::GetTypeSizeText(1), CString());
  EXPECT_EQ(CDatatypeConversion::GetTypeSizeText(-1), CString());
}
