// A table with a field of every stored type, and values at the edges of what
// each one displays: escapes, 8-bit text, impossible dates, NaN, huge numbers.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "support/pdb_builder.h"

namespace testing_pdb {

// Builds the file in memory, the same bytes on each call, for tests that compare it with fixed
// expected output. A change to a value or to the order of the records changes that output too.
inline Bytes EveryTypeTable() {
  using B = Bytes;
  PdbBuilder b;
  // Types are given by number here, and 15 is one without a display of its own. The last name
  // holds a tab, a backslash, an 8-bit letter and ESC, so the line of names needs escaping as much
  // as the values.
  b.fields = {{1, "Title", 40},    {2, "Double"},     {3, "Float"},       {4, "Long"},         {5, "Small"},
              {6, "Stamp"},        {7, "At"},         {8, "Day"},         {9, "Char"},         {10, "Done"},
              {11, "Numeric", 12, 2}, {12, "ULong"},  {13, "UShort"},     {14, "Byte"},        {15, "Unknown"},
              {1, "Na\tme\\\xe9\x1b"}};
  // Packs a date into 16 bits: years since 1904, then four bits of month and five of day.
  // 2007-03-15 is 103 * 512 + 3 * 32 + 15 = 52847. Nothing is checked, so impossible dates can be
  // made as well.
  auto date = [](unsigned y, unsigned m, unsigned d) { return U16((y - 1904) * 512 + m * 32 + d); };
  std::string longText(300, 'x');
  longText[255] = '\n';  // a line break across the reader's chunks
  longText[256] = '\xe9';
  b.records.push_back(Record({Text("plain"), Double(3.14159), Float(2.5f), U32(static_cast<unsigned long>(-123456L)),
                              U16(0xFFFE), Timestamp(2007, 3, 15, 9, 5, 30, 250), {9, 5}, date(2007, 3, 15), U8(0xFF),
                              U8(1), Text("12.50"), U32(0xFFFFFFFF), U16(65535), U8(200), U16(7), Text("last")}));
  // Control characters, DEL and 8-bit bytes in a text, a zeroed date and stamp, the time 25:61 and
  // a Done byte of 2, which is neither 0 nor 1.
  b.records.push_back(Record({Text("tab\there\\back\nline\rcr\x1b[31m\x7f\xe9\x85\xff"), Double(12345678.9),
                              Float(-0.0f), U32(0), U16(32767), Timestamp(0, 0, 0, 0, 0, 0), {25, 61}, U16(0),
                              U8(0x7F), U8(2), Text("abc\t"), U32(0), U16(0), U8(0), B{}, Text("\n")}));
  // Empty texts beside NaN, infinity and the lowest signed values: 0x80000000, 0x8000 and 0x80.
  b.records.push_back(Record({Text(""), Double(std::nan("")), Float(std::numeric_limits<float>::infinity()),
                              U32(0x80000000), U16(0x8000), Timestamp(1899, 12, 30, 12, 0, 0), {0, 0},
                              date(2031, 12, 31), U8(0x80), U8(0), Text(""), U32(1), U16(1), U8(255), U16(1),
                              Text("")}));
  // The stamp's February 29 exists, as 2024 is a leap year, but the date's does not, as 2023 is
  // not.
  b.records.push_back(Record({Text(longText), Double(-1e300), Float(1e-7f), U32(2147483647), U16(1),
                              Timestamp(2024, 2, 29, 0, 0, 0), {23, 59}, date(2023, 2, 29), U8(1), U8(255),
                              Text("-0.001"), U32(4000000000UL), U16(12345), U8(1), B{}, Text("")}));
  b.records.push_back(Record({Text("numbers"), Double(0.125), Float(9999999.0f), U32(1), U16(2),
                              Timestamp(1904, 1, 1, 23, 59, 59), {12, 0}, date(1904, 1, 1), U8(65), U8(1),
                              Text("1e5"), U32(2), U16(3), U8(4), B{}, Text("")}));
  b.records.push_back(Record({Text("more"), Double(-std::numeric_limits<double>::infinity()), Float(-123.456f), U32(5),
                              U16(6), Timestamp(2031, 12, 31, 23, 59, 59), {1, 2}, date(2000, 2, 29), U8(66), U8(0),
                              Text("7"), U32(8), U16(9), U8(10), B{}, Text("")}));
  // A value just under 9999999, which rounds up to it at two digits but not at nine.
  b.records.push_back(Record({Text("big"), Double(9999998.9999999), Float(0.1f), U32(5), U16(6),
                              Timestamp(9999, 12, 31, 0, 0, 1), {1, 2}, date(2000, 2, 29), U8(66), U8(0), Text("7"),
                              U32(8), U16(9), U8(10), B{}, Text("")}));
  // -0.0000004 rounds to zero at two digits, which raises the question of its sign, and at nine
  // digits it does not. The stamp has a month 13.
  b.records.push_back(Record({Text("neg"), Double(-0.0000004), Float(-std::nanf("")), U32(5), U16(6),
                              Timestamp(2000, 13, 1, 0, 0, 0), {1, 2}, date(2000, 2, 29), U8(66), U8(0), Text("7"),
                              U32(8), U16(9), U8(10), B{}, Text("")}));
  // The largest double, and an hour of 24, one past the last valid one.
  b.records.push_back(Record({Text("huge"), Double(1.7976931348623157e308), Float(3.4e38f), U32(5), U16(6),
                              Timestamp(2000, 1, 1, 24, 0, 0), {1, 2}, date(2000, 2, 29), U8(66), U8(0), Text("7"),
                              U32(8), U16(9), U8(10), B{}, Text("")}));
  b.records.push_back(Record({Text("smallneg"), Double(-9999999.5), Float(-0.5f), U32(5), U16(6),
                              Timestamp(2000, 1, 1, 0, 0, 0), {1, 2}, date(2000, 2, 29), U8(66), U8(0), Text("7"),
                              U32(8), U16(9), U8(10), B{}, Text("")}));
  // The file ends inside the last text: no NUL after it.
  B last = Record({Text("end"), Double(1), Float(1), U32(5), U16(6), Timestamp(2000, 1, 1, 0, 0, 0), {1, 2},
                   date(2000, 2, 29), U8(66), U8(0), Text("7"), U32(8), U16(9), U8(10), B{}, Text("no nul")});
  // Takes off the NUL that Text put at the end. The record has to be the last one added, since any
  // record after it would follow the text in the file and it would no longer end there.
  last.pop_back();
  b.records.push_back(last);
  return b.Build();
}

}  // namespace testing_pdb
