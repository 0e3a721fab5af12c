/*
 * Builds a complete database file in memory for the benchmarks. The file is laid out as header,
 * record index, schema block and record data, in that order. Record contents depend only on the
 * record's number, so repeated runs measure the same bytes.
 */
#include "bench/bench_table.h"

#include <cstring>
#include <fstream>

#include "engine/coding.h"
#include "engine/new_pdb_generator.h"
#include "engine/pdb_format.h"

namespace bench {

using pdb::Bytes;

namespace {

const char* const kTitles[] = {"Dune",     "The Left Hand of Darkness", "Neuromancer", "A Wizard of Earthsea",
                               "Hyperion", "Foundation and Empire",     "Solaris",     "The Dispossessed"};

}  // namespace

Bytes BenchRecord(int i) {
  Bytes values;
  WORD offsets[6];
  // Six two-byte offsets come before the values, and each offset counts from the start of the
  // record. For i = 0 the title "Dune, copy 0" takes 13 bytes with its terminator, so field 0 is
  // at 12, field 1 at 25 and field 2, after the eight-byte price, at 33.
  const WORD start = 2 * 6;
  auto mark = [&](int f) { offsets[f] = static_cast<WORD>(start + values.size()); };
  mark(0);
  std::string title = std::string(kTitles[i % 8]) + ", copy " + std::to_string(i);
  values.insert(values.end(), title.begin(), title.end());
  values.push_back(0);
  mark(1);
  double price = 4.75 + (i % 1000) * 0.25;
  ULONGLONG bits;
  std::memcpy(&bits, &price, sizeof bits);
  pdb::PutQword(values, bits);
  mark(2);
  values.push_back(i % 3 == 0 ? 1 : 0);
  mark(3);
  const int year = 1990 + i % 30, month = 1 + i % 12, day = 1 + i % 28;
  // The day takes the low 5 bits, the month the next 4 and the years since 1904 the rest: 1
  // January 1990 is 86 * 512 + 32 + 1 = 44065. Days stop at 28, so every month has them.
  pdb::PutWord(values, static_cast<WORD>((year - 1904) * 512 + month * 32 + day));
  mark(4);
  values.push_back(static_cast<BYTE>(i % 24));
  values.push_back(static_cast<BYTE>(i % 60));
  mark(5);
  for (int w : {year, month, day, i % 24, i % 60, (i / 60) % 60}) pdb::PutWord(values, static_cast<WORD>(w));
  pdb::PutDword(values, 0);

  Bytes record;
  for (WORD o : offsets) pdb::PutWord(record, o);
  record.insert(record.end(), values.begin(), values.end());
  return record;
}

Bytes BenchDatabase(int records) {
  SchemaBlockResult schema = BuildSchemaBlock({{u"Title", u"TEXT"},
                                               {u"Price", u"NUMBER"},
                                               {u"Read", u"TRUE/FALSE"},
                                               {u"Bought", u"DATE"},
                                               {u"At", u"TIME"},
                                               {u"Stamp", u"DATE/TIME"}});
  // The schema block follows the index directly, so its position is known before any entry is
  // written.
  const DWORD appInfo = static_cast<DWORD>(pdb::kHeaderSize + pdb::kRecordEntrySize * records);
  Bytes file(pdb::kHeaderSize, 0);
  std::memcpy(file.data(), "Bench", 5);
  pdb::SetWord(file.data() + pdb::kAttributesOffset, pdb::kBackupAttribute);
  pdb::SetDword(file.data() + pdb::kAppInfoIdOffset, appInfo);
  std::memcpy(file.data() + pdb::kTypeOffset, pdb::kType, 4);
  std::memcpy(file.data() + pdb::kCreatorOffset, pdb::kCreator, 4);
  // The count is stored in 16 bits, so records must not exceed 65,535.
  pdb::SetWord(file.data() + pdb::kNumRecordsOffset, static_cast<WORD>(records));

  Bytes data;
  DWORD at = appInfo + static_cast<DWORD>(schema.block.size());
  for (int i = 0; i < records; ++i) {
    Bytes r = BenchRecord(i);
    // Index entries go to file while the records collect in data, whose size so far gives this
    // record's distance from the first one.
    pdb::PutDword(file, at + static_cast<DWORD>(data.size()));
    pdb::PutDword(file, 0);
    data.insert(data.end(), r.begin(), r.end());
  }
  file.insert(file.end(), schema.block.begin(), schema.block.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // After a failed open the stream is already in its failed state, so this writes nothing and the
  // function returns false.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace bench
