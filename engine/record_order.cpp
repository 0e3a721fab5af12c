#include "engine/record_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "engine/field_types.h"
#include "engine/search.h"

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

SortKey ReadKey(CPDBDatabase& db, DWORD offset, WORD field, const FieldType& type) {
  SortKey key;
  if (type.typeClass == TypeClass::kText) {
    db.Seek(db.GetFieldPosition(offset, field), CFile::begin);
    ReadRawText(db, key.text);
    for (char& c : key.text) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
  } else {
    // A NUMERIC as Arithmetic and stats read it: a text that does not start
    // with a number is 0.
    key.number = ValueNumber(db, offset, field, type);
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
  const FieldType& type = FieldTypeOf(db.GetFieldType(field));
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
