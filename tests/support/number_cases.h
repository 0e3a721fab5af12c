// The one rule for a number, as a table: a text typed into a number field and
// the bytes it is stored as, or no bytes when it is refused. The record
// editor's check and the command line's add both run it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/pdb_types.h"
#include "support/pdb_builder.h"

namespace testing_pdb {

struct NumberCase {
  unsigned type;
  std::string text;
  std::optional<Bytes> stored;  // nullopt: refused
};

inline Bytes DoubleBits(uint64_t bits) {
  Bytes b;
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(bits >> shift));
  return b;
}

inline const std::vector<NumberCase>& NumberCases() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const std::vector<NumberCase> cases = {
      // As the number editor types them: a '-', digits, one '.'.
      {PDB_DOUBLE, "", Double(0)},
      {PDB_DOUBLE, "12", Double(12)},
      {PDB_DOUBLE, "-12.5", Double(-12.5)},
      {PDB_DOUBLE, ".5", Double(0.5)},
      {PDB_DOUBLE, "5.", Double(5)},
      {PDB_DOUBLE, "-0", Double(-0.0)},
      {PDB_DOUBLE, "007.250", Double(7.25)},
      {PDB_DOUBLE, "1-2.3.4", std::nullopt},
      {PDB_DOUBLE, "1.2.3", std::nullopt},
      {PDB_DOUBLE, "1-2", std::nullopt},
      {PDB_DOUBLE, "--5", std::nullopt},
      {PDB_DOUBLE, "-", std::nullopt},
      {PDB_DOUBLE, ".", std::nullopt},
      {PDB_DOUBLE, "-.", std::nullopt},
      // As export and the display write them.
      {PDB_DOUBLE, "1.5e+07", Double(1.5e7)},
      {PDB_DOUBLE, "1.23e+07", Double(1.23e7)},
      {PDB_DOUBLE, "4.9e-324", Double(4.9e-324)},
      {PDB_DOUBLE, "inf", Double(kInf)},
      {PDB_DOUBLE, "-inf", Double(-kInf)},
      {PDB_DOUBLE, "nan", DoubleBits(0x7FF8000000000000ULL)},
      {PDB_DOUBLE, "-nan", DoubleBits(0xFFF8000000000000ULL)},
      // Anything else.
      {PDB_DOUBLE, "abc", std::nullopt},
      {PDB_DOUBLE, "12abc", std::nullopt},
      {PDB_DOUBLE, "1,5", std::nullopt},
      {PDB_DOUBLE, " 5", std::nullopt},
      {PDB_DOUBLE, "5 ", std::nullopt},
      {PDB_DOUBLE, "+5", std::nullopt},
      {PDB_DOUBLE, "1e", std::nullopt},
      {PDB_DOUBLE, "0x10", std::nullopt},
      {PDB_DOUBLE, "Inf", std::nullopt},
      {PDB_DOUBLE, "infinity", std::nullopt},
      // Numbers that would be stored as infinity or 0.
      {PDB_DOUBLE, "1e999", std::nullopt},
      {PDB_DOUBLE, "-1e999", std::nullopt},
      {PDB_DOUBLE, "1e-999", std::nullopt},
      {PDB_DOUBLE, std::string(400, '9'), std::nullopt},
      {PDB_DOUBLE, "0e999", Double(0)},
      {PDB_FLOAT, "0.1", Float(0.1f)},
      {PDB_FLOAT, "-2.5", Float(-2.5f)},
      {PDB_FLOAT, "3.4028235e+38", Float(3.4028235e38f)},
      {PDB_FLOAT, "1e39", std::nullopt},
      {PDB_FLOAT, "1e-50", std::nullopt},
      {PDB_FLOAT, "-nan", U32(0xFFC00000)},
      {PDB_FLOAT, "1..2", std::nullopt},
      // Whole numbers: a '-' and digits, within the type's range.
      {PDB_LONG, "", U32(0)},
      {PDB_LONG, "2147483647", U32(2147483647)},
      {PDB_LONG, "-2147483647", U32(0x80000001)},
      {PDB_LONG, "-0", U32(0)},
      {PDB_LONG, "-2147483648", std::nullopt},
      {PDB_LONG, "2147483648", std::nullopt},
      {PDB_LONG, "12abc", std::nullopt},
      {PDB_LONG, "abc", std::nullopt},
      {PDB_LONG, "1.5", std::nullopt},
      {PDB_LONG, "1.0", std::nullopt},
      {PDB_LONG, "1e3", std::nullopt},
      {PDB_LONG, "1-2", std::nullopt},
      {PDB_LONG, "-", std::nullopt},
      {PDB_SMALLINT, "-32768", U16(0x8000)},
      {PDB_SMALLINT, "32768", std::nullopt},
      {PDB_CHAR, "-128", U8(0x80)},
      {PDB_CHAR, "128", std::nullopt},
      {PDB_BYTE, "255", U8(255)},
      {PDB_BYTE, "-0", U8(0)},
      {PDB_BYTE, "256", std::nullopt},
      {PDB_USHORT, "65535", U16(65535)},
      {PDB_USHORT, "65536", std::nullopt},
      {PDB_ULONG, "4294967295", U32(4294967295UL)},
      {PDB_ULONG, "4294967296", std::nullopt},
      {PDB_ULONG, "99999999999999999999999", std::nullopt},
      // A negative number in an unsigned type would be stored as its low bits.
      {PDB_BYTE, "-1", std::nullopt},
      {PDB_BYTE, "-5", std::nullopt},
      {PDB_USHORT, "-1", std::nullopt},
      {PDB_USHORT, "-65535", std::nullopt},
      {PDB_ULONG, "-1", std::nullopt},
      {PDB_ULONG, "-4294967295", std::nullopt},
      // Beyond the range at any length, never wrapping back into it: 2^63,
      // 2^64, 2^64 + 1, 2^65 + 1, 2^64 + 255, 40 digits.
      {PDB_LONG, "9223372036854775808", std::nullopt},
      {PDB_LONG, "-9223372036854775808", std::nullopt},
      {PDB_LONG, "18446744073709551616", std::nullopt},
      {PDB_LONG, "18446744073709551617", std::nullopt},
      {PDB_LONG, "36893488147419103233", std::nullopt},
      {PDB_BYTE, "18446744073709551871", std::nullopt},
      {PDB_SMALLINT, "-18446744073709551617", std::nullopt},
      {PDB_ULONG, "1234567890123456789012345678901234567890", std::nullopt},
      {PDB_CHAR, "0000000000000000000000000000000000000127", U8(127)},
  };
  return cases;
}

}  // namespace testing_pdb
