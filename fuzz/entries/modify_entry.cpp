// Operation descriptor, 4 bytes:
//   kind    bits 0-6 mod 3: 0 append, 1 modify, 2 delete; bit 7: a long record
//   record  0xFF: the record count (out of range); else byte % count
//   length  the record's length, or length * 257 for a long record
//   start   the record's bytes are the file's bytes from here on, cyclically
#include <algorithm>
#include <cstdlib>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/internal.h"

namespace quorva_fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// A file's bytes, read by the engine's rules: missing bytes are zero.
struct Image {
  Bytes bytes;

  uint8_t At(size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
  WORD Word(size_t i) const { return static_cast<WORD>(At(i) << 8 | At(i + 1)); }
  DWORD Dword(size_t i) const { return static_cast<DWORD>(Word(i)) << 16 | Word(i + 2); }
  DWORD Length() const { return static_cast<DWORD>(bytes.size()); }
  WORD Count() const { return Word(76); }
  DWORD AppInfo() const { return Dword(52); }
  DWORD ListEnd() const { return static_cast<DWORD>(78 + 8 * Count()); }
  DWORD Offset(WORD i) const { return Dword(78 + 8 * size_t{i}); }
  Bytes Slice(size_t from, size_t to) const {
    to = std::min(to, bytes.size());
    return from < to ? Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)) : Bytes();
  }
  // The layout every file this system writes has: schema after the list,
  // records after the schema, offsets growing, nothing past the end.
  bool WellFormed() const {
    if (bytes.size() < 78 || AppInfo() < ListEnd() || AppInfo() > Length()) return false;
    DWORD previous = AppInfo();
    for (WORD i = 0; i < Count(); ++i) {
      if (Offset(i) < previous || Offset(i) > Length()) return false;
      previous = Offset(i);
    }
    return true;
  }
};

Image Snapshot() { return Image{Scratch::Get().ReadDatabase()}; }

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void SetDword(Bytes& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The header bytes that record changes carry over unchanged.
bool SameKeptHeader(const Image& a, const Image& b) {
  for (size_t i = 0; i < 78; ++i) {
    bool rewritten = (i >= 52 && i < 56) || i >= 76;
    if (!rewritten && a.At(i) != b.At(i)) return false;
  }
  return true;
}

// The record list after a rebuild: the old entries in order (without `skip`),
// offsets moved by `shift(i)`, their other four bytes kept.
template <typename Shift>
Bytes MovedEntries(const Image& before, WORD skip, Shift shift) {
  Bytes out;
  for (WORD i = 0; i < before.Count(); ++i) {
    if (i == skip) continue;
    Bytes entry = before.Slice(78 + 8 * size_t{i}, 86 + 8 * size_t{i});
    entry.resize(8, 0);
    SetDword(entry, 0, before.Offset(i) + shift(i));
    Append(out, entry);
  }
  return out;
}

void CheckAppend(CPDBDatabase& db, const Bytes& record) {
  const Image before = Snapshot();
  const WORD n = before.Count();
  const BOOL ok = db.AppendRecord(record.data(), static_cast<int>(record.size()));
  const Image after = Snapshot();
  if (!ok) {
    FUZZ_CHECK(after.bytes == before.bytes);
    return;
  }
  FUZZ_CHECK(n <= 64000);
  FUZZ_CHECK(db.GetRecordCount() == n + 1 && after.Count() == n + 1);
  FUZZ_CHECK(after.AppInfo() == 78 + 8 * DWORD{n + 1u});
  FUZZ_CHECK(SameKeptHeader(before, after));
  // Every old offset moves by 8 - G; the new record lands at the old end.
  const DWORD g = before.AppInfo() - before.ListEnd();
  Bytes expected = before.Slice(0, 78);
  Append(expected, MovedEntries(before, 0xFFFF, [&](WORD) { return 8 - g; }));
  Bytes entry(8, 0);
  SetDword(entry, 0, before.Length() + 8 - g);
  Append(expected, entry);
  Append(expected, before.Slice(before.AppInfo(), before.Length()));
  Append(expected, record);
  SetDword(expected, 52, after.AppInfo());
  expected[76] = after.At(76);
  expected[77] = after.At(77);
  FUZZ_CHECK(after.bytes == expected);
}

void CheckModify(CPDBDatabase& db, WORD r, const Bytes& record) {
  const Image before = Snapshot();
  const WORD n = before.Count();
  const int result = db.ModifyRecord(r, record.data(), static_cast<int>(record.size()));
  const Image after = Snapshot();
  FUZZ_CHECK(result >= -1);
  FUZZ_CHECK(db.GetRecordCount() == n);
  if (result == -1) {
    FUZZ_CHECK(after.bytes == before.bytes);
    return;
  }
  FUZZ_CHECK(r < n);
  const DWORD o = before.Offset(r);
  const bool last = r == n - 1;
  const DWORD o1 = last ? before.Length() : before.Offset(static_cast<WORD>(r + 1));
  const long long delta = static_cast<long long>(record.size()) - (static_cast<long long>(o1) - o);
  Bytes expected = before.Slice(0, o);
  if (result == 0) {
    // In place: a record of the same length.
    FUZZ_CHECK(delta == 0);
  } else {
    // Rebuilt, the last record too.
    FUZZ_CHECK(delta != 0 && result == std::llabs(delta));
    // Later records move by delta; their entries lie before record r.
    for (WORD i = static_cast<WORD>(r + 1); i < n; ++i) {
      SetDword(expected, 78 + 8 * size_t{i}, static_cast<DWORD>(before.Offset(i) + delta));
    }
  }
  Append(expected, record);
  if (!last) Append(expected, before.Slice(o1, before.Length()));
  FUZZ_CHECK(after.bytes == expected);
}

void CheckDelete(CPDBDatabase& db, WORD r) {
  const Image before = Snapshot();
  const WORD n = before.Count();
  const int result = db.DeleteRecord(r);
  const Image after = Snapshot();
  if (result == -1) {
    FUZZ_CHECK(after.bytes == before.bytes);
    FUZZ_CHECK(db.GetRecordCount() == n);
    return;
  }
  // 0 means the temporary file could not be made, which a scratch folder allows.
  FUZZ_CHECK(result > 0 && r < n);
  FUZZ_CHECK(db.GetRecordCount() == n - 1 && after.Count() == n - 1);
  FUZZ_CHECK(after.AppInfo() == 78 + 8 * DWORD{n - 1u});
  FUZZ_CHECK(SameKeptHeader(before, after));
  const DWORD a = before.AppInfo();
  const DWORD g = a - before.ListEnd();
  const DWORD o = before.Offset(r);
  const DWORD o1 = r == n - 1 ? before.Length() : before.Offset(static_cast<WORD>(r + 1));
  const DWORD s = o1 - o + 8 + g;
  FUZZ_CHECK(static_cast<DWORD>(result) == s);
  Bytes expected = before.Slice(0, 78);
  Append(expected, MovedEntries(before, r, [&](WORD i) { return i < r ? 0 - (8 + g) : 0 - s; }));
  Append(expected, before.Slice(a, o));
  Append(expected, before.Slice(o1, before.Length()));
  SetDword(expected, 52, after.AppInfo());
  expected[76] = after.At(76);
  expected[77] = after.At(77);
  FUZZ_CHECK(after.bytes == expected);
}

struct Schema {
  std::vector<PDBFieldDef> defs;
  std::vector<CString> names;
  bool operator==(const Schema& o) const {
    if (defs.size() != o.defs.size() || names != o.names) return false;
    for (size_t i = 0; i < defs.size(); ++i) {
      if (defs[i].type != o.defs[i].type || defs[i].size != o.defs[i].size || defs[i].scale != o.defs[i].scale) {
        return false;
      }
    }
    return true;
  }
};

Schema SchemaOf(const CPDBDatabase& db) {
  Schema s;
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    s.defs.push_back({db.GetFieldType(f), db.GetFieldSize(f), db.GetFieldScale(f)});
    s.names.push_back(db.GetFieldName(f));
  }
  return s;
}

// True when the field count, the offsets and every definition lie inside the
// block between appInfoID and record 0, so that a rebuild, which moves the
// block whole, must keep the schema. Names are read within the block whatever
// their bytes.
bool SchemaInsideBlock(const Image& image) {
  const size_t a = image.AppInfo();
  const size_t end = image.Count() ? image.Offset(0) : image.Length();
  if (a + 2 > end) return false;
  const WORD fields = image.Word(a);
  if (a + 2 + 2 * size_t{fields} > end) return false;
  for (WORD f = 0; f < fields; ++f) {
    if (a + image.Word(a + 2 + 2 * size_t{f}) + 6 > end) return false;
  }
  return true;
}

}  // namespace

void ModifyDatabase(const uint8_t* data, size_t size) {
  auto byteAt = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  const size_t ops = byteAt(0) % 5;
  const size_t fileStart = std::min(size, 1 + 4 * ops);
  Scratch& scratch = Scratch::Get();
  scratch.WriteDatabase(data + fileStart, size - fileStart);
  const Image original = Snapshot();

  const CString path = CString::FromUtf8(scratch.DatabasePath());
  CPDBDatabase db;
  FUZZ_CHECK(db.OpenDatabase(path));
  const BOOL hadSchema = db.HasSchema();
  const Schema schema = SchemaOf(db);
  const bool schemaMustSurvive = original.WellFormed() && SchemaInsideBlock(original);

  for (size_t i = 0; i < ops; ++i) {
    const uint8_t kind = byteAt(1 + 4 * i), which = byteAt(2 + 4 * i), length = byteAt(3 + 4 * i),
                  start = byteAt(4 + 4 * i);
    const size_t n = (kind & 0x80) ? size_t{length} * 257 : length;
    Bytes record(n, 0);
    if (!original.bytes.empty()) {
      for (size_t j = 0; j < n; ++j) record[j] = original.bytes[(start + j) % original.bytes.size()];
    }
    const WORD count = db.GetRecordCount();
    const WORD r = which == 0xFF ? count : static_cast<WORD>(count ? which % count : 0);
    try {
      switch ((kind & 0x7F) % 3) {
        case 0: CheckAppend(db, record); break;
        case 1: CheckModify(db, r, record); break;
        default: CheckDelete(db, r); break;
      }
    } catch (const CFileException& e) {
      // Nothing in a scratch folder fails: an exception is the engine's own fault.
      std::fprintf(stderr, "CFileException: %s\n", e.what());
      FUZZ_CHECK(!"no file error in a scratch folder");
    }
    FUZZ_CHECK(!scratch.RebuildLeftovers());
  }

  db.CloseDatabase();
  FUZZ_CHECK(db.OpenDatabase(path));
  FUZZ_CHECK(db.HasSchema() == hadSchema);
  if (schemaMustSurvive) FUZZ_CHECK(SchemaOf(db) == schema);
  ReadAll(db);
}

}  // namespace quorva_fuzz
