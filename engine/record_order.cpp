#include "engine/record_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "engine/search.h"
#include "platform/core/numbers.h"

namespace {

// A value to order by: a number for every type but TEXT, whose key is its
// bytes folded as Find folds them. Texts equal when folded are equal keys,
// so the stable sort leaves them in the file's order.
struct SortKey {
  bool nan = false;
  double number = 0;
  std::string text;
};

// The stored bytes of the text at the file's position, to its NUL.
void ReadRawText(CPDBDatabase& db, std::string& out) {
  char chunk[64];
  for (;;) {
    const UINT got = db.ReadValueBytes(chunk, sizeof chunk);
    const char* end = static_cast<const char*>(std::memchr(chunk, 0, got));
    out.append(chunk, static_cast<size_t>((end ? end : chunk + got) - chunk));
    if (end || got < sizeof chunk) return;
  }
}

SortKey ReadKey(CPDBDatabase& db, DWORD offset, WORD field, WORD type) {
  SortKey key;
  db.Seek(db.GetFieldPosition(offset, field), CFile::begin);
  switch (type) {
    case PDB_TEXT: {
      ReadRawText(db, key.text);
      for (char& c : key.text) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
      break;
    }
    // Read as Arithmetic reads it: a text that does not start with a number is 0.
    case PDB_NUMERIC: key.number = platform::WcsToD(db.ReadText()); break;
    case PDB_DOUBLE: key.number = db.ReadDouble(); break;
    case PDB_FLOAT: key.number = static_cast<double>(db.ReadFloat()); break;
    case PDB_LONG: key.number = static_cast<LONG>(db.ReadLong()); break;
    case PDB_ULONG: key.number = static_cast<DWORD>(db.ReadLong()); break;
    case PDB_SMALLINT: key.number = static_cast<int16_t>(db.ReadWord()); break;
    case PDB_USHORT: key.number = db.ReadWord(); break;
    case PDB_CHAR:
    case PDB_BOOLEAN:
    case PDB_BYTE: {
      BYTE b = 0;
      if (db.ReadValueBytes(&b, 1) != 1) b = 0;
      key.number = type == PDB_CHAR ? static_cast<int8_t>(b) : b;
      break;
    }
    case PDB_DATE: {
      PDBDate d;
      db.ReadDate(d);
      key.number = (d.year * 100.0 + d.month) * 100.0 + d.day;
      break;
    }
    case PDB_TIME: {
      BYTE hm[2] = {};
      db.ReadTime(hm);
      key.number = hm[0] * 60.0 + hm[1];
      break;
    }
    case PDB_TIMESTAMP: {
      SYSTEMTIME st{};
      db.ReadTimestamp(st);
      // Year down to the millisecond, each part in its own decimal places:
      // exact in a double (below 2^53).
      key.number = ((((st.wYear * 100.0 + st.wMonth) * 100.0 + st.wDay) * 100.0 + st.wHour) * 100.0 + st.wMinute) *
                       100.0 +
                   st.wSecond + st.wMilliseconds / 1000.0;
      break;
    }
    default: break;
  }
  key.nan = std::isnan(key.number);
  return key;
}

bool Less(const SortKey& a, const SortKey& b) {
  if (a.nan != b.nan) return b.nan;
  if (a.number != b.number) return a.number < b.number;
  return a.text < b.text;
}

}  // namespace

std::vector<WORD> SortedRecordOrder(CPDBDatabase& db, WORD field, bool descending) {
  const WORD count = db.GetRecordCount();
  std::vector<WORD> order(count);
  std::iota(order.begin(), order.end(), WORD{0});
  if (field >= db.m_nFieldCount) return order;
  const WORD type = db.GetFieldType(field);
  std::vector<SortKey> keys(count);
  for (WORD r = 0; r < count; ++r) keys[r] = ReadKey(db, db.GetRecordOffset(r), field, type);
  if (descending) {
    std::stable_sort(order.begin(), order.end(), [&](WORD a, WORD b) { return Less(keys[b], keys[a]); });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](WORD a, WORD b) { return Less(keys[a], keys[b]); });
  }
  return order;
}

std::vector<WORD> PositionsOf(const std::vector<WORD>& order) {
  std::vector<WORD> positions(order.size());
  for (size_t i = 0; i < order.size(); ++i) positions[order[i]] = static_cast<WORD>(i);
  return positions;
}
