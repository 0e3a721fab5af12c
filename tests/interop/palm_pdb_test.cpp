// Interchange with an independent PDB implementation, Debian's Palm::PDB
// (libpalm-perl): it must read our files as we wrote them, and we must open
// the files it writes with our type and creator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/new_pdb_generator.h"
#include "engine/pdb_database.h"
#include "engine/record_builder.h"
#include "support/test_device.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Covers the bytes from "from" up to but not including "to", which is clamped to the size, so the
// default runs to the end. The digits are lower case because the results are compared as strings
// with what the script prints.
std::string Hex(const Bytes& bytes, size_t from = 0, size_t to = std::string::npos) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = from; i < std::min(to, bytes.size()); ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Runs the command; its standard output, or nullopt when it fails.
std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  // fread may return less than a full buffer, so exactly n bytes are appended, and only a count of
  // 0 ends the loop.
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // pclose waits for the command and returns its exit status. Anything but 0 discards the output,
  // so a half-written answer is never compared.
  return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// Single quotes carry blanks in the path through the shell; the path itself must hold no single
// quote.
std::string Script() { return std::string("perl '") + QUORVA_PALM_PDB_SCRIPT + "'"; }

// What Palm::PDB reads from a file: header fields by name, records in order.
struct PalmView {
  std::map<std::string, std::string> header;
  std::vector<std::string> records;  // hex
};

// Each line is a key, a tab and a value. A "record" line has one more column before its hex, so
// the text after the second tab is kept; "records", the count, is an ordinary header field. When
// the script fails the view stays empty, and the caller's comparisons go on to fail as well.
PalmView PalmRead(const std::string& file) {
  PalmView view;
  std::optional<std::string> out = RunCommand(Script() + " read '" + file + "'");
  EXPECT_TRUE(out) << "Palm::PDB could not read " << file;
  std::istringstream lines(out.value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::string key = line.substr(0, line.find('\t'));
    std::string value = line.substr(line.find('\t') + 1);
    if (key == "record") {
      view.records.push_back(value.substr(value.find('\t') + 1));
    } else {
      view.header[key] = value;
    }
  }
  return view;
}

class PalmPdbInterop : public testing::Test {
 protected:
  void SetUp() override {
    // Perl is probed before the module so that the skip message names what is really missing. A
    // skip in SetUp keeps the test body from running.
    if (!RunCommand("perl -e 1 2>/dev/null")) GTEST_SKIP() << "perl is not installed";
    if (!RunCommand(Script() + " check")) GTEST_SKIP() << "Palm::PDB is not installed (Debian package libpalm-perl)";
  }

  // Books: the six design types.
  static std::vector<DesignColumn> Columns() {
    // The order matters: BookRecord fills its values by these positions, 0 to 5.
    return {{u"Title", u"TEXT"},  {u"Price", u"NUMBER"}, {u"Read", u"TRUE/FALSE"},
            {u"Bought", u"DATE"}, {u"At", u"TIME"},      {u"Stamp", u"DATE/TIME"}};
  }

  // A record of the Books table; db supplies the schema the values are built for.
  static Bytes BookRecord(const CPDBDatabase& db, const std::u16string& title, const std::u16string& price, bool read,
                          WORD day) {
    // SYSTEMTIME has the weekday between month and day, hence the 0 in third place here and below.
    SYSTEMTIME date{2007, 3, 0, day, 0, 0, 0, 0};
    // Only 9:05 matters for a TIME field; the date is there to make the structure a valid one.
    SYSTEMTIME time{2000, 1, 0, 1, 9, 5, 0, 0};
    SYSTEMTIME stamp{2007, 3, 0, day, 9, 5, 30, 0};
    std::vector<FieldValue> values(6);
    values[0].text = title;
    values[1].text = price;
    values[2].selection = read ? 1 : 0;
    values[3].time = date;
    values[4].time = time;
    values[5].time = stamp;
    // -1 means that no value was refused. A record that fails here would make the later byte
    // comparisons meaningless.
    EXPECT_EQ(ValidateRecord(db, values), -1);
    return BuildRecord(db, values).value();
  }

  // The Books schema block, built by the engine, and db opened on a scratch
  // database that only lends that schema to the record builders.
  void OpenScratchWithSchema(CPDBDatabase& db, std::vector<BYTE>* block) {
    // A failed ASSERT only leaves this function, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    SchemaBlockResult schema = BuildSchemaBlock(Columns());
    ASSERT_TRUE(schema.error.IsEmpty());
    const std::string scratch = m_device.Documents("Scratch.pdb");
    CNewPDBGenerator generator;
    generator.SetDatabase(u"Scratch", CString::FromUtf8(scratch));
    ASSERT_TRUE(generator.CreateDatabase());
    generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
    // The generator lets go of the file before the database opens it.
    generator.Close();
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(scratch)));
    *block = schema.block;
  }

  TestDevice m_device;
};

TEST_F(PalmPdbInterop, ReadsWhatQuorvaWrites) {
  const std::string path = m_device.Documents("Books.pdb");
  SchemaBlockResult schema = BuildSchemaBlock(Columns());
  ASSERT_TRUE(schema.error.IsEmpty());
  CNewPDBGenerator generator;
  generator.SetDatabase(u"Books", CString::FromUtf8(path));
  ASSERT_TRUE(generator.CreateDatabase());
  generator.WriteSchema(schema.block.data(), static_cast<int>(schema.block.size()));
  generator.Close();

  CPDBDatabase db;
  ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path)));
  std::vector<Bytes> records = {BookRecord(db, u"Dune", u"9.5", true, 15),
                                BookRecord(db, u"Two\nlines \u00e9", u"-12", false, 16),
                                BookRecord(db, u"", u"0", true, 17)};
  for (const Bytes& r : records) ASSERT_TRUE(db.AppendRecord(r.data(), static_cast<int>(r.size())));

  // Checks the file against the expected records, then reopens db, so the caller can go on
  // changing it. The header's own record count is compared as well as the records that could be
  // read.
  auto expectSame = [&](const std::vector<Bytes>& expected) {
    db.CloseDatabase();  // Palm::PDB reads the file as it is on disk
    const Bytes file = ReadFileBytes(path);
    PalmView palm = PalmRead(path);
    EXPECT_EQ(palm.header["name"], "Books");
    EXPECT_EQ(palm.header["attributes"], "0x0008");
    EXPECT_EQ(palm.header["version"], "0");
    EXPECT_EQ(palm.header["type"], "ZNTH");
    EXPECT_EQ(palm.header["creator"], "QRVA");
    EXPECT_EQ(palm.header["appinfo"], Hex(schema.block));
    EXPECT_EQ(palm.header["records"], std::to_string(expected.size()));
    // Must stop here on a mismatch: the loop below indexes both lists by the same number.
    ASSERT_EQ(palm.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(palm.records[i], Hex(expected[i])) << "record " << i;
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path)));
  };
  expectSame(records);

  // The rebuilds keep the container readable: a middle record grows, another goes.
  records[1] = BookRecord(db, u"Two lines, now longer", u"1e3", true, 20);
  ASSERT_GT(db.ModifyRecord(1, records[1].data(), static_cast<int>(records[1].size())), 0);
  ASSERT_GT(db.DeleteRecord(0), 0);
  // Follows the deletion, so the record that grew is now expected first.
  records.erase(records.begin());
  expectSame(records);
}

TEST_F(PalmPdbInterop, QuorvaOpensWhatPalmPdbWrites) {
  const std::string path = m_device.Documents("Palm.pdb");
  // Serves twice: first on the scratch database, to build records for its schema, then on the file
  // that Palm::PDB has written.
  CPDBDatabase db;
  SchemaBlockResult schema;
  ASSERT_NO_FATAL_FAILURE(OpenScratchWithSchema(db, &schema.block));
  const std::vector<Bytes> records = {BookRecord(db, u"Dune", u"1.5", true, 15),
                                      BookRecord(db, u"Line\nbreak", u"12345678", false, 1)};
  db.CloseDatabase();

  // The schema and the records travel as hex arguments, one for each record, so zero bytes and
  // line feeds survive the shell.
  std::string command = Script() + " write '" + path + "' Palm " + Hex(schema.block);
  for (const Bytes& r : records) command += " " + Hex(r);
  ASSERT_TRUE(RunCommand(command)) << command;

  ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path)));
  ASSERT_TRUE(db.HasSchema());
  ASSERT_EQ(db.m_nFieldCount, 6);
  EXPECT_EQ(db.GetFieldName(5), u"Stamp");
  EXPECT_EQ(db.GetFieldType(5), PDB_TIMESTAMP);
  ASSERT_EQ(db.GetRecordCount(), 2);
  // No number of decimals is set here, so two are shown. 12345678 is past the limit for fixed
  // notation and becomes 1.23e+07, and the stored line feed reads as CR LF.
  const std::vector<std::vector<std::u16string>> expected = {
      {u"Dune", u"1.50", u"TRUE", u"2007-03-15", u"9:5", u"2007-03-15 09:05:30"},
      {u"Line\r\nbreak", u"1.23e+07", u"FALSE", u"2007-03-01", u"9:5", u"2007-03-01 09:05:30"},
  };
  for (WORD r = 0; r < 2; ++r) {
    DWORD offset = db.GetRecordOffset(r);
    for (WORD f = 0; f < 6; ++f) EXPECT_EQ(db.GetFieldText(offset, f, FieldText::kFull), expected[r][f]) << r << "," << f;
  }

  // Palm::PDB leaves two bytes between the record list and the schema; an
  // append removes that gap and Palm::PDB still reads every record.
  const Bytes before = ReadFileBytes(path);
  // Bytes 52 to 55 hold the schema's offset, high byte first: 78 of header, two list entries of 8
  // and the gap of 2 make 96.
  ASSERT_EQ(before[52] << 24 | before[53] << 16 | before[54] << 8 | before[55], 78 + 8 * 2 + 2);
  ASSERT_TRUE(db.AppendRecord(records[0].data(), static_cast<int>(records[0].size())));
  db.CloseDatabase();
  PalmView palm = PalmRead(path);
  EXPECT_EQ(palm.header["appinfo"], Hex(schema.block));
  // The appended record is a copy of the first, so the same hex is expected at both ends.
  EXPECT_EQ(palm.records, (std::vector<std::string>{Hex(records[0]), Hex(records[1]), Hex(records[0])}));
}

TEST_F(PalmPdbInterop, ChangesKeepTheAppInfoAndSortInfoBlocksPalmPdbWrites) {
  const std::string path = m_device.Documents("Sorted.pdb");
  CPDBDatabase db;
  SchemaBlockResult schema;
  ASSERT_NO_FATAL_FAILURE(OpenScratchWithSchema(db, &schema.block));
  std::vector<Bytes> records = {BookRecord(db, u"Dune", u"1.5", true, 15), BookRecord(db, u"Emma", u"2", false, 1),
                                BookRecord(db, u"Kim", u"3", true, 2)};
  // Both later values are built now, while db still has the scratch schema open.
  const Bytes added = BookRecord(db, u"Added", u"4", false, 3);
  const Bytes longer = BookRecord(db, u"Emma, a longer title", u"5", true, 4);
  db.CloseDatabase();

  const std::string sortInfo = "00020001000000ff";  // any bytes: nothing reads them but Palm::PDB
  std::string command = Script() + " write-sorted '" + path + "' Sorted " + Hex(schema.block) + " " + sortInfo;
  for (const Bytes& r : records) command += " " + Hex(r);
  ASSERT_TRUE(RunCommand(command)) << command;
  // Makes sure that the block is there to begin with; otherwise its survival below would prove
  // nothing.
  ASSERT_EQ(PalmRead(path).header["sortinfo"], sortInfo);
  // The bytes as Palm::PDB wrote them, taken before any change, are the reference for each step.
  const Bytes header = ReadFileBytes(path);

  auto expectSame = [&](const char* step) {
    db.CloseDatabase();
    PalmView palm = PalmRead(path);
    EXPECT_EQ(palm.header["appinfo"], Hex(schema.block)) << step;
    EXPECT_EQ(palm.header["sortinfo"], sortInfo) << step;
    std::vector<std::string> expected;
    for (const Bytes& r : records) expected.push_back(Hex(r));
    EXPECT_EQ(palm.records, expected) << step;
    // Every header field but the three the layout sets stays as written.
    const Bytes now = ReadFileBytes(path);
    // Compares name, attributes, version, dates and modification number. Bytes 52 to 59, the
    // offsets of the two blocks, are left out because they move as the record list grows or
    // shrinks.
    EXPECT_EQ(Hex(now, 0, 52), Hex(header, 0, 52)) << step;
    // Type, creator and the two fields after them; the record count at 76 is left out since adding
    // and deleting change it.
    EXPECT_EQ(Hex(now, 60, 76), Hex(header, 60, 76)) << step;
    ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path)));
  };
  // The steps build on one another: after the add, the change of record 1 and the deletion of
  // record 0, the file holds the longer Emma, Kim and Added.
  ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path)));
  ASSERT_TRUE(db.AppendRecord(added.data(), static_cast<int>(added.size())));
  records.push_back(added);
  expectSame("add");
  ASSERT_GT(db.ModifyRecord(1, longer.data(), static_cast<int>(longer.size())), 0);
  records[1] = longer;
  expectSame("modify");
  ASSERT_GT(db.DeleteRecord(0), 0);
  records.erase(records.begin());
  expectSame("delete");
}

// Three records stored in another physical order than their list's, as other
// tools may write them; only the offsets say where each one lies.
Bytes OutOfOrderFile(const Bytes& schema, const std::vector<Bytes>& records, const std::vector<int>& physical) {
  // The record list starts after the 78-byte header and takes 8 bytes a record, so with three
  // records the schema begins at 102.
  const size_t list = 78 + 8 * records.size();
  Bytes file(list, 0);
  std::memcpy(file.data(), "T", 1);
  std::memcpy(file.data() + 60, "ZNTHQRVA", 8);
  auto put32 = [&](size_t at, size_t v) {
    // Writes the highest byte first: 102 becomes 00 00 00 66.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  put32(52, list);
  file[76] = 0;
  // Only the low byte of the count is filled in, which limits this helper to 255 records.
  file[77] = static_cast<unsigned char>(records.size());
  file.insert(file.end(), schema.begin(), schema.end());
  for (int r : physical) {
    // The offset is the file's size before the record is added, so it has to be noted first. With
    // physical order 2, 0, 1 the third list entry points right behind the schema, while the list
    // itself keeps its order.
    put32(78 + 8 * static_cast<size_t>(r), file.size());
    file.insert(file.end(), records[static_cast<size_t>(r)].begin(), records[static_cast<size_t>(r)].end());
  }
  return file;
}

// Two leading bytes, the text and a closing zero: "first" takes 2 + 5 + 1 = 8 bytes.
Bytes TextRecord(const std::string& text) {
  Bytes r = {0, 2};
  r.insert(r.end(), text.begin(), text.end());
  r.push_back(0);
  return r;
}

TEST_F(PalmPdbInterop, AChangeToRecordsStoredOutOfOrderKeepsEveryOtherRecord) {
  SchemaBlockResult schema = BuildSchemaBlock({{u"Name", u"TEXT"}});
  ASSERT_TRUE(schema.error.IsEmpty());
  const std::vector<Bytes> records = {TextRecord("first"), TextRecord("second"), TextRecord("third")};
  const std::string path = m_device.Documents("Order.pdb");
  // Must start sorted: next_permutation ends after the last arrangement, so only from here does
  // the loop see all six.
  std::vector<int> physical = {0, 1, 2};
  struct Change {
    std::string what;
    int record;     // -1: add
    int newLength;  // -1: delete
  };
  // -2: what an SQL commit writes, records reordered and one new.
  std::vector<Change> changes = {{"add", -1, 0}, {"SQL commit", -2, 0}};
  for (int r = 0; r < 3; ++r) {
    const int length = static_cast<int>(records[static_cast<size_t>(r)].size());
    changes.push_back({"set longer", r, length + 20});
    // Three bytes fewer still leaves text: the 8 bytes of "first" become 5, which is two letters.
    changes.push_back({"set shorter", r, length - 3});
    changes.push_back({"set same length", r, length});
    changes.push_back({"delete", r, -1});
  }
  do {
    const Bytes original = OutOfOrderFile(schema.block, records, physical);
    for (const Change& c : changes) {
      const std::string name = c.what + " " + std::to_string(c.record + 1) + " in physical order " +
                               std::to_string(physical[0] + 1) + std::to_string(physical[1] + 1) +
                               std::to_string(physical[2] + 1);
      // Each change starts from the original file again, so that no result depends on the change
      // before it.
      WriteFileBytes(path, original);
      CPDBDatabase db;
      ASSERT_TRUE(db.OpenDatabase(CString::FromUtf8(path))) << name;
      ASSERT_TRUE(db.HasSchema()) << name << ": " << db.GetDamage();
      // Each record reads as its own bytes before the change.
      for (WORD r = 0; r < 3; ++r) {
        EXPECT_EQ(db.GetFieldText(db.GetRecordOffset(r), 0, FieldText::kFull).ToUtf8(),
                  std::string(records[r].begin() + 2, records[r].end() - 1))
            << name;
      }
      std::vector<Bytes> expected = records;
      // Has to come before the test for a negative record, which -2 would pass as well.
      if (c.record == -2) {
        const Bytes added = TextRecord("added");
        // A number keeps that old record, and -1 with bytes brings a new one. Record 1 is not
        // named and so disappears, leaving third, added, first.
        ASSERT_TRUE(db.RewriteRecords({{2}, {-1, added.data(), static_cast<DWORD>(added.size())}, {0}}))
            << name << ": " << db.GetRefusalReason();
        expected = {records[2], added, records[0]};
      } else if (c.record < 0) {
        const Bytes added = TextRecord("added");
        ASSERT_TRUE(db.AppendRecord(added.data(), static_cast<int>(added.size()))) << name;
        expected.push_back(added);
      } else if (c.newLength < 0) {
        ASSERT_GT(db.DeleteRecord(static_cast<WORD>(c.record)), 0) << name;
        expected.erase(expected.begin() + c.record);
      } else {
        // TextRecord adds three bytes of its own, so the text is that much shorter than the length
        // wanted. A change to the same length still writes other bytes, and the comparison can
        // tell that it happened.
        const Bytes value = TextRecord(std::string(static_cast<size_t>(c.newLength - 3), 'x'));
        ASSERT_GE(db.ModifyRecord(static_cast<WORD>(c.record), value.data(), static_cast<int>(value.size())), 0)
            << name;
        expected[static_cast<size_t>(c.record)] = value;
      }
      // Closed first, so that Palm::PDB reads the finished file from disk.
      db.CloseDatabase();
      PalmView palm = PalmRead(path);
      std::vector<std::string> hex;
      for (const Bytes& r : expected) hex.push_back(Hex(r));
      EXPECT_EQ(palm.records, hex) << name;
      EXPECT_EQ(palm.header["appinfo"], Hex(schema.block)) << name;
    }
  } while (std::next_permutation(physical.begin(), physical.end()));
}

}  // namespace
