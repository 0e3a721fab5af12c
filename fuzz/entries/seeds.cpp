// Seed databases written byte by byte, so that the fuzzers start from files
// that open with a schema and records of every type.
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/internal.h"

namespace quorva_fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// High byte first, whatever the host's byte order: 0x1234 becomes 12 34. Bits above the low 16 are
// dropped.
void PutWord(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void PutDword(Bytes& b, unsigned long v) {
  PutWord(b, static_cast<unsigned>(v >> 16 & 0xFFFF));
  PutWord(b, static_cast<unsigned>(v & 0xFFFF));
}
void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

using Field = SeedField;

// The field count, one offset a field, then the definitions. Offsets count from the start of the
// block, so the first is 2 + 2 * fields. With six fields, Title starts at 14 and takes 6 bytes of
// numbers, 5 letters and a zero, which puts the next field at 26.
Bytes SchemaBlock(const std::vector<Field>& fields) {
  Bytes defs;
  std::vector<unsigned> offsets;
  const unsigned first = 2 + 2 * static_cast<unsigned>(fields.size());
  for (const Field& f : fields) {
    offsets.push_back(first + static_cast<unsigned>(defs.size()));
    PutWord(defs, f.type);
    PutWord(defs, f.size);
    PutWord(defs, f.scale);
    PutText(defs, f.name);
  }
  Bytes block;
  PutWord(block, static_cast<unsigned>(fields.size()));
  for (unsigned o : offsets) PutWord(block, o);
  block.insert(block.end(), defs.begin(), defs.end());
  return block;
}

// A record of already encoded values.
Bytes Record(const std::vector<Bytes>& values) {
  Bytes head, body;
  // Value offsets count from the start of the record, past the offset list itself. Six values
  // begin at 12; if the first is a text of 12 characters and its zero, the second begins at 25.
  unsigned at = 2 * static_cast<unsigned>(values.size());
  for (const Bytes& v : values) {
    PutWord(head, at + static_cast<unsigned>(body.size()));
    body.insert(body.end(), v.begin(), v.end());
  }
  head.insert(head.end(), body.begin(), body.end());
  return head;
}

}  // namespace

// The name must fit in the 32 zeroed bytes it is copied over. The Put calls below fix the header
// positions by their order alone: the schema offset has to land at byte 52 and the record count at
// 76, where Image reads them.
Bytes TableFile(const std::string& name, const std::vector<Field>& fields, const std::vector<Bytes>& records,
                unsigned gap) {
  Bytes f(32, 0);
  std::copy(name.begin(), name.end(), f.begin());
  PutWord(f, 0x0008);
  PutWord(f, 0);
  PutDword(f, 0xC0000000);
  PutDword(f, 0xC0000000);
  PutDword(f, 0);
  PutDword(f, 0);
  const Bytes block = SchemaBlock(fields);
  // The list precedes what it points to, so offsets are worked out ahead and must agree with the
  // order of the inserts at the end. Two records and a gap of 2 put the schema at 78 + 16 + 2 =
  // 96; an 83-byte schema puts record 0 at 179.
  const unsigned long appInfo = 78 + 8 * records.size() + gap;
  PutDword(f, appInfo);
  PutDword(f, 0);
  f.insert(f.end(), {'Z', 'N', 'T', 'H', 'Q', 'R', 'V', 'A'});
  PutDword(f, 0);
  PutDword(f, 0);
  PutWord(f, static_cast<unsigned>(records.size()));
  unsigned long at = appInfo + block.size();
  for (const Bytes& r : records) {
    PutDword(f, at);
    PutDword(f, 0);
    at += r.size();
  }
  f.insert(f.end(), gap, 0);
  f.insert(f.end(), block.begin(), block.end());
  for (const Bytes& r : records) f.insert(f.end(), r.begin(), r.end());
  return f;
}

namespace {

Bytes File(const std::string& name, const std::vector<Field>& fields, const std::vector<Bytes>& records,
           unsigned gap = 0) {
  return TableFile(name, fields, records, gap);
}

Bytes Text(const std::string& s) {
  Bytes b;
  PutText(b, s);
  return b;
}
Bytes Be(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

// The order must match the values in EveryTypeRecord, since a record stores no types of its own.
const std::vector<Field> kEveryType = {
    {1, 32765, 0, "Text"},  {2, 18, 18, "Double"}, {3, 0, 0, "Float"},   {4, 0, 0, "Long"},  {5, 0, 0, "Smallint"},
    {6, 0, 0, "Stamp"},     {7, 0, 0, "Time"},     {8, 0, 0, "Date"},    {9, 0, 0, "Char"},  {10, 0, 0, "Boolean"},
    {11, 10, 2, "Numeric"}, {12, 0, 0, "Ulong"},   {13, 0, 0, "Ushort"}, {14, 0, 0, "Byte"},
};

// fill is the low byte of most fixed-size values, so one layout gives different numbers: the
// Smallint is -256 for 0 and -1 for 0xFF. Numeric is stored as text.
Bytes EveryTypeRecord(const std::string& text, uint8_t fill) {
  return Record({Text(text), Be({0x3F, 0xF8, 0, 0, 0, 0, 0, fill}), Be({0x3F, 0xC0, 0, fill}),
                 Be({0xFF, 0xFF, 0xFF, fill}), Be({0xFF, fill}),
                 Be({0x07, 0xD7, 0, 3, 0, 15, 0, 9, 0, 5, 0, 0, 0, 0, 0, fill}), Be({9, 5}), Be({0xCE, 0x6F}),
                 Be({fill}), Be({fill}), Text("12.3456"), Be({0xFF, 0xFF, 0xFF, 0xFF}), Be({0xFF, fill}), Be({fill})});
}

std::vector<Bytes> Databases() {
  const std::vector<Field> design = {{1, 32765, 0, "Title"}, {2, 18, 18, "Price"}, {10, 0, 0, "Read"},
                                     {8, 0, 0, "Bought"},    {7, 0, 0, "At"},      {6, 0, 0, "Stamp"}};
  const Bytes designRecord =
      Record({Text("Dune\nHerbert"), Be({0x41, 0x63, 0x12, 0xCF, 0xF0, 0, 0, 0}), Be({1}), Be({0xCE, 0x6F}),
              Be({13, 7}), Be({0x07, 0xD7, 0, 3, 0, 15, 0, 9, 0, 5, 0, 0, 0, 0, 0, 0})});
  // The 60-character text is longer than the 50 that ReadTyped asks for, so it reaches the
  // shortened form. Gap leaves 2 bytes between list and schema, so an append there moves the old
  // offsets by 8 - 2 = 6 instead of 8.
  return {
      File("Every", kEveryType,
           {EveryTypeRecord("two\nlines", 0), EveryTypeRecord(std::string(60, 'x'), 0xFF), EveryTypeRecord("", 2)}),
      File("Empty", {{1, 32765, 0, "Title"}}, {}),
      File("Gap", design, {designRecord, designRecord}, 2),
      File("Books", design, {designRecord}),
  };
}

}  // namespace

std::vector<Bytes> ReadSeeds() { return Databases(); }

// The leading 4 is the operation count, so the database starts at byte 1 + 4 * 4 = 17. The append
// comes first so that even the table without records has one to modify and delete.
std::vector<Bytes> ModifySeeds() {
  // Each database behind a few operations: append, modify a middle record to
  // another length, delete, and an out-of-range modify.
  const Bytes ops = {4, 0, 0, 40, 0, 1, 0, 12, 3, 2, 1, 0, 0, 1, 0xFF, 8, 0};
  std::vector<Bytes> seeds;
  for (const Bytes& db : Databases()) {
    Bytes seed = ops;
    seed.insert(seed.end(), db.begin(), db.end());
    seeds.push_back(seed);
  }
  return seeds;
}

std::vector<Bytes> ImportSeeds() {
  // Field types index the table in import_entry.cpp: 0 text, 1 short text,
  // 2 double, 3 float, 4 long, 5 smallint, 6 date and time, 7 time, 8 date,
  // 9 char, 10 boolean, 11 numeric, 12 ulong, 13 ushort, 14 byte, 15 no values.
  struct {
    bool header;
    Bytes types;
    // Values at a type's limit, such as 65535 for ushort, stand next to ones past it, such as
    // 32768 for smallint. ImportCsv takes success or refusal, as long as the file agrees with it.
    std::string csv;
  } inputs[] = {
      {true, {0, 2, 10, 8, 7, 6},
       "A,B,C,D,E,F\r\nDune \"The\" novel,9.5,1,1965-08-01,09:05,2007-03-15 09:05:30\r\n"
       "\"two\nlines\",12345678.0,0,2031-12-31,23:59,1904-01-01T00:00:00\r\ncaf\xC3\xA9,-0.25,FALSE,1904-01-01,00:00,"
       "2000-02-29 12:00\r\n"},
      {true, {0, 2, 10, 7}, "\xEF\xBB\xBF" "D,A\r\n07:30,first\r\n,second\n"},
      {false, {1, 5, 2, 8, 4, 11}, "ok,1,1.5,2000-01-01,7,1.25\r\na,32768,1,2000-01-01,1,1\r\n"},
      {false, {0, 0, 0}, "\"x,y\",\"say \"\"hi\"\"\",\"1\r\n2\n3\"\r\n"},
      {true, {9, 12, 13, 14, 3, 15}, "A,B,C,D,E,F\r\n-128,4294967295,65535,255,inf,\r\n127,0,0,0,-1.5e3,\r\n"},
      {true, {1, 5}, "A,B\r\n\"open,1\r\n"},
      {true, {1, 5}, "A,A\r\n"},
      {true, {0}, "A\r\n"},
      {false, {4, 2}, "-2147483648,nan\r\n2147483648,1\r\n"},
  };
  std::vector<Bytes> seeds;
  for (const auto& in : inputs) {
    // Packs the byte that ImportCsv unpacks: six types give 5 << 1 = 10 with a header row and 11
    // without. Three bits hold the count, so an input needs 1 to 8 types.
    Bytes seed = {static_cast<uint8_t>((in.header ? 0 : 1) | ((in.types.size() - 1) << 1))};
    seed.insert(seed.end(), in.types.begin(), in.types.end());
    seed.insert(seed.end(), in.csv.begin(), in.csv.end());
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace quorva_fuzz
