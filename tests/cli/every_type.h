// A table of every field type and its records written from bytes, for the
// tests that carry values out of a database and back in.
#pragma once

#include <string>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_format.h"
#include "engine/pdb_types.h"
#include "support/pdb_builder.h"

namespace testing_pdb {

inline const std::vector<Field> kEveryType = {
    {PDB_TEXT, "Text", 32765, 0},
    {PDB_NUMERIC, "Numeric", 20, 6},
    {PDB_DOUBLE, "Double", 18, 18},
    {PDB_FLOAT, "Float"},
    {PDB_LONG, "Long"},
    {PDB_SMALLINT, "Small"},
    {PDB_TIMESTAMP, "Stamp"},
    {PDB_TIME, "Time"},
    {PDB_DATE, "Date"},
    {PDB_CHAR, "Char"},
    {PDB_BOOLEAN, "Bool"},
    {PDB_ULONG, "ULong"},
    {PDB_USHORT, "UShort"},
    {PDB_BYTE, "Byte"},
    {0x63, "Unknown"},
};

inline Bytes PackedDate(unsigned y, unsigned m, unsigned d) { return U16((y - 1904) * 512 + m * 32 + d); }

// One record of kEveryType.
inline Bytes Row(const std::string& text, const std::string& numeric, double d, float f, long l, int s, Bytes stamp,
          Bytes time, Bytes date, int c, int b, unsigned long ul, unsigned us, unsigned byte) {
  return Record({Text(text),
                 Text(numeric),
                 Double(d),
                 Float(f),
                 U32(static_cast<unsigned long>(l)),
                 U16(static_cast<unsigned>(s)),
                 stamp,
                 time,
                 date,
                 U8(static_cast<unsigned>(c)),
                 U8(static_cast<unsigned>(b)),
                 U32(ul),
                 U16(us),
                 U8(byte),
                 {}});
}

// The record bytes of a database file, in record order.
inline std::vector<Bytes> RecordsOf(const Bytes& file) {
  const WORD n = pdb::GetWord(file.data() + pdb::kNumRecordsOffset);
  std::vector<Bytes> records;
  for (WORD r = 0; r < n; ++r) {
    const size_t at = pdb::GetDword(file.data() + pdb::kHeaderSize + 8 * r);
    const size_t end = r + 1 < n ? pdb::GetDword(file.data() + pdb::kHeaderSize + 8 * (r + 1)) : file.size();
    records.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end));
  }
  return records;
}

}  // namespace testing_pdb
