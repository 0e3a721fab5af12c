// The journal's bytes: what is written reads back, and nothing but a whole
// journal of this version reads as one.
#include "engine/journal_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using pdb::DecodeJournal;
using pdb::EncodeJournal;
using pdb::JournalState;
using pdb::RebuildJournal;

namespace {

// The journal that most cases start from. Its path is 8 bytes long and its 3 content bytes end in
// a newline, so the stored text has two newlines before its trailer: one is content, the other
// belongs to the trailer.
RebuildJournal Patch() {
  RebuildJournal j;
  j.database = "/d/t.pdb";
  j.file = {2049, 131};
  j.length = 100;
  j.inPlace = true;
  j.offset = 78;
  j.bytes = {'a', 'b', '\n'};
  return j;
}

// body, then the trailer a whole journal ends with: lets a case lie in one
// field while its checksum still holds.
std::string Sealed(const std::string& body) {
  // The 32-bit FNV-1a hash, taken over the body alone. It has to stay in step with the encoder, or
  // the lying cases below would be torn for their checksum and prove nothing about their fields.
  uint32_t h = 2166136261u;
  for (unsigned char c : body) h = (h ^ c) * 16777619u;
  return body + "\nend " + std::to_string(h) + "\n";
}

void ExpectSame(const RebuildJournal& a, const RebuildJournal& b) {
  EXPECT_EQ(a.database, b.database);
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.length, b.length);
  EXPECT_EQ(a.inPlace, b.inPlace);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.bytes, b.bytes);
}

}  // namespace

TEST(JournalFileTest, TheBytesOnDiskStayAsStoredJournalsHaveThem) {
  // Spelled out rather than encoded, so that a change made alike to encoder and decoder still
  // fails here. After the kind come length 100, offset 78, byte count 3, device 2049, inode 131
  // and path length 8, then the path and the bytes.
  const std::string stored =
      "quorva-journal 3\npatch\n100\n78\n3\n2049\n131\n8\n/d/t.pdb\nab\n\nend 3528547154\n";
  EXPECT_EQ(EncodeJournal(Patch()), stored);
  pdb::JournalRead read = DecodeJournal(stored);
  ASSERT_EQ(read.state, JournalState::kWhole);
  ExpectSame(read.journal, Patch());
}

TEST(JournalFileTest, EveryJournalReadsBackAsWritten) {
  RebuildJournal copy;
  copy.database = "/a b/new\nline/\xff.pdb";  // any byte may occur in a path
  // The largest values, and unequal ones, so that a number cut to fewer bits or a swapped pair
  // shows.
  copy.file = {UINT64_MAX, UINT64_MAX - 1};
  copy.length = 0xFFFFFFFFu;
  RebuildJournal trailerInside = Patch();
  const std::string fake = Sealed("x");  // a trailer among the bytes ends nothing
  trailerInside.bytes.assign(fake.begin(), fake.end());
  trailerInside.bytes.push_back('\0');
  trailerInside.offset = 0xFFFFFFFFu;
  RebuildJournal empty;
  empty.inPlace = true;
  for (const RebuildJournal& j : {copy, trailerInside, empty, Patch()}) {
    pdb::JournalRead read = DecodeJournal(EncodeJournal(j));
    ASSERT_EQ(read.state, JournalState::kWhole) << j.database;
    ExpectSame(read.journal, j);
  }
}

TEST(JournalFileTest, EveryCutShortJournalIsTorn) {
  const std::string whole = EncodeJournal(Patch());
  // From the empty file up to the one that lacks only its last newline.
  for (size_t n = 0; n < whole.size(); ++n) {
    EXPECT_EQ(DecodeJournal(whole.substr(0, n)).state, JournalState::kTorn) << n << " bytes";
  }
}

TEST(JournalFileTest, AnyDamagedByteMakesItTorn) {
  const std::string whole = EncodeJournal(Patch());
  // Each hash step xors in one byte and multiplies by an odd number modulo 2^32, so changing a
  // single byte of the body always changes the sum.
  for (size_t at = 0; at < whole.size(); ++at) {
    for (unsigned char flip : {0x01, 0x80}) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      EXPECT_EQ(DecodeJournal(damaged).state, JournalState::kTorn) << "byte " << at << " ^ " << int{flip};
    }
  }
  // Bytes after the trailer count as damage too.
  EXPECT_EQ(DecodeJournal(whole + "\n").state, JournalState::kTorn);
}

TEST(JournalFileTest, FieldsThatLieAreTornEvenUnderAGoodChecksum) {
  const std::string fields = "\n100\n78\n3\n2049\n131\n8\n/d/t.pdb\nab\n";
  // 4294967299 is 2^32 + 3 and would pass for the true count 3 if cut to 32 bits; likewise
  // 4294967296 and 18446744073709551616 would become 0. The path length 7 ends the path before its
  // last letter, where a newline has to follow.
  const struct {
    const char* what;
    std::string body;
  } kCases[] = {
      {"the version before", "quorva-journal 2\npatch" + fields},
      {"a later version", "quorva-journal 4\npatch" + fields},
      {"an unknown kind", "quorva-journal 3\nmove" + fields},
      {"a byte count past the end", "quorva-journal 3\npatch\n100\n78\n4\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"a byte count beyond 32 bits", "quorva-journal 3\npatch\n100\n78\n4294967299\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"a byte count beyond 64 bits",
       "quorva-journal 3\npatch\n100\n78\n99999999999999999999\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"a path length past the end", "quorva-journal 3\npatch\n100\n78\n3\n2049\n131\n4294967295\n/d/t.pdb\nab\n"},
      {"a path length one short", "quorva-journal 3\npatch\n100\n78\n3\n2049\n131\n7\n/d/t.pdb\nab\n"},
      {"a length beyond 32 bits", "quorva-journal 3\npatch\n4294967296\n78\n3\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"an inode beyond 64 bits",
       "quorva-journal 3\npatch\n100\n78\n3\n2049\n18446744073709551616\n8\n/d/t.pdb\nab\n"},
      {"a signed number", "quorva-journal 3\npatch\n100\n-78\n3\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"an empty number", "quorva-journal 3\npatch\n\n78\n3\n2049\n131\n8\n/d/t.pdb\nab\n"},
      {"no device and inode (version 2's fields)", "quorva-journal 3\npatch\n100\n78\n3\n8\n/d/t.pdb\nab\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodeJournal(Sealed(c.body)).state, JournalState::kTorn) << c.what;
  }
  // The same fields without a lie are whole, so the cases above are torn by what they changed and
  // not by the way they were sealed.
  ASSERT_EQ(DecodeJournal(Sealed("quorva-journal 3\npatch" + fields)).state, JournalState::kWhole);
}
