// Database files built byte by byte, so a test states exactly the layout it
// reads: gaps, definitions out of order, damaged offsets.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/coding.h"
#include "engine/pdb_format.h"

namespace testing_pdb {

using Bytes = std::vector<unsigned char>;

// The bytes are taken as given and a zero is added, so an empty text is still one byte long.
inline Bytes Text(const std::string& latin1) {
  Bytes b(latin1.begin(), latin1.end());
  b.push_back(0);
  return b;
}
inline Bytes U8(unsigned v) { return {static_cast<unsigned char>(v)}; }
// High byte first, and bits above the low 16 are dropped: 0x8000 becomes 80 00.
inline Bytes U16(unsigned v) { return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}; }
inline Bytes U32(unsigned long v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v)};
}
// Stores the bit pattern with the high half first, so 1.0 becomes 3F F0 and six zero bytes, and
// -0.0 keeps its sign bit.
inline Bytes Double(double d) {
  unsigned long long bits;
  std::memcpy(&bits, &d, 8);
  Bytes b = U32(static_cast<unsigned long>(bits >> 32));
  Bytes lo = U32(static_cast<unsigned long>(bits & 0xFFFFFFFF));
  b.insert(b.end(), lo.begin(), lo.end());
  return b;
}
inline Bytes Float(float f) {
  unsigned bits;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}
// Gives 16 bytes: six 2-byte words, then the milliseconds in four.
inline Bytes Timestamp(int y, int mo, int d, int h, int mi, int s, unsigned long ms = 0) {
  Bytes b;
  for (int v : {y, mo, d, h, mi, s}) {
    Bytes w = U16(static_cast<unsigned>(v));
    b.insert(b.end(), w.begin(), w.end());
  }
  Bytes m = U32(ms);
  b.insert(b.end(), m.begin(), m.end());
  return b;
}

// One record: value offsets, then the values in field order.
inline Bytes Record(const std::vector<Bytes>& values) {
  // Room for the offsets comes first, so they count from the start of the record. A 501-byte text
  // followed by a 4-byte number gets offsets 4 and 505.
  Bytes r(values.size() * 2);
  for (size_t f = 0; f < values.size(); ++f) {
    // Must run before the insert, while r.size() is still where this value starts. The start has
    // to fit in 16 bits.
    r[2 * f] = static_cast<unsigned char>(r.size() >> 8);
    r[2 * f + 1] = static_cast<unsigned char>(r.size());
    r.insert(r.end(), values[f].begin(), values[f].end());
  }
  return r;
}

// Size and scale come last with defaults, so a test can give just a type and a name.
struct Field {
  unsigned type;
  std::string name;
  unsigned size = 0;
  unsigned scale = 0;
};

struct PdbBuilder {
  std::string name = "Test";
  std::vector<Field> fields;
  std::vector<Bytes> records;
  size_t gap = 0;                    // bytes between the record list and the schema
  Bytes sortInfo;                    // a sort-info block after the schema, when not empty
  bool definitionsReversed = false;  // definitions stored last field first, with a pad byte
  const char* type = "ZNTH";
  const char* creator = "QRVA";
  // Each entry's attribute byte and three unique-ID bytes, as one number;
  // 0x00ABCDEF for every entry when empty.
  std::vector<DWORD> entryTags;
  // The list numbers of the records in the order their bytes lie in the
  // file; list order when empty.
  std::vector<size_t> storedOrder;

  // The block holds the field count, one offset per field, then the definitions, with offsets
  // counted from the block's start. Fields "Text" and "N" start at 6 and 17; reversed, "N" is at 7
  // and "Text" at 16.
  Bytes Schema() const {
    const size_t n = fields.size();
    Bytes block(2 + 2 * n);
    pdb::SetWord(block.data(), static_cast<WORD>(n));
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = definitionsReversed ? n - 1 - i : i;
    for (size_t f : order) {
      if (definitionsReversed) block.push_back(0xAA);
      // The slot follows the field number, not the storage order, and the offset is taken after
      // the pad byte. block.data() is fetched anew because appending can move the buffer.
      pdb::SetWord(block.data() + 2 + 2 * f, static_cast<WORD>(block.size()));
      for (unsigned v : {fields[f].type, fields[f].size, fields[f].scale}) pdb::PutWord(block, static_cast<WORD>(v));
      block.insert(block.end(), fields[f].name.begin(), fields[f].name.end());
      block.push_back(0);
    }
    return block;
  }

  Bytes Build() const {
    Bytes file(pdb::kHeaderSize);
    std::memcpy(file.data(), name.data(), std::min<size_t>(name.size(), 32));
    pdb::SetWord(file.data() + pdb::kAttributesOffset, 8);
    pdb::SetDword(file.data() + pdb::kCreationDateOffset, 0xC0FFEE01);
    pdb::SetDword(file.data() + pdb::kModificationDateOffset, 0xC0FFEE01);
    pdb::SetDword(file.data() + pdb::kModificationNumberOffset, 7);
    std::memcpy(file.data() + pdb::kTypeOffset, type, 4);
    std::memcpy(file.data() + pdb::kCreatorOffset, creator, 4);
    pdb::SetWord(file.data() + pdb::kNumRecordsOffset, static_cast<WORD>(records.size()));
    const size_t appInfo = pdb::kHeaderSize + 8 * records.size() + gap;
    pdb::SetDword(file.data() + pdb::kAppInfoIdOffset, static_cast<DWORD>(appInfo));
    const Bytes schema = Schema();
    if (!sortInfo.empty()) pdb::SetDword(file.data() + pdb::kSortInfoIdOffset, static_cast<DWORD>(appInfo + schema.size()));
    std::vector<size_t> order = storedOrder;
    if (order.empty()) {
      for (size_t r = 0; r < records.size(); ++r) order.push_back(r);
    }
    std::vector<size_t> offsets(records.size());
    size_t offset = appInfo + schema.size() + sortInfo.size();
    for (size_t r : order) {
      offsets[r] = offset;
      offset += records[r].size();
    }
    for (size_t r = 0; r < records.size(); ++r) {
      pdb::PutDword(file, static_cast<DWORD>(offsets[r]));
      // attributes and unique id, carried over untouched
      pdb::PutDword(file, entryTags.empty() ? 0x00ABCDEF : entryTags[r]);
    }
    file.insert(file.end(), gap, 0x55);
    file.insert(file.end(), schema.begin(), schema.end());
    file.insert(file.end(), sortInfo.begin(), sortInfo.end());
    for (size_t r : order) file.insert(file.end(), records[r].begin(), records[r].end());
    return file;
  }
};

// Each entry's attribute and unique-ID bytes in file, as entryTags holds them.
inline std::vector<DWORD> EntryTagsOf(const Bytes& file) {
  const WORD n = pdb::GetWord(file.data() + pdb::kNumRecordsOffset);
  std::vector<DWORD> tags;
  for (WORD r = 0; r < n; ++r) tags.push_back(pdb::GetDword(file.data() + pdb::kHeaderSize + 8 * r + 4));
  return tags;
}

// The whole file a change leaves that makes file's table `records`, each
// with its entry's attribute and unique-ID bytes from tags: the header, the
// field list and the sort-info block byte for byte (the blocks, and the
// header's offsets of them, moved to just after the new record list), then
// the records in list order. REQUIRES: file is a sound database whose records
// follow its blocks.
inline Bytes Relaid(const Bytes& file, const std::vector<Bytes>& records, const std::vector<DWORD>& tags) {
  const WORD n = pdb::GetWord(file.data() + pdb::kNumRecordsOffset);
  const DWORD appInfo = pdb::GetDword(file.data() + pdb::kAppInfoIdOffset);
  const DWORD sortInfo = pdb::GetDword(file.data() + pdb::kSortInfoIdOffset);
  const size_t firstRecord = n ? pdb::GetDword(file.data() + pdb::kHeaderSize) : file.size();
  const auto moved = static_cast<DWORD>(pdb::kHeaderSize + 8 * records.size());
  Bytes out(file.begin(), file.begin() + static_cast<long>(pdb::kHeaderSize));
  pdb::SetWord(out.data() + pdb::kNumRecordsOffset, static_cast<WORD>(records.size()));
  pdb::SetDword(out.data() + pdb::kAppInfoIdOffset, moved);
  if (sortInfo) pdb::SetDword(out.data() + pdb::kSortInfoIdOffset, sortInfo - appInfo + moved);
  size_t offset = moved + (firstRecord - appInfo);
  for (size_t r = 0; r < records.size(); ++r) {
    pdb::PutDword(out, static_cast<DWORD>(offset));
    pdb::PutDword(out, tags.at(r));
    offset += records[r].size();
  }
  out.insert(out.end(), file.begin() + static_cast<long>(appInfo), file.begin() + static_cast<long>(firstRecord));
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace testing_pdb
