// --json on info, dump, list, find and stats, and export --format tsv|jsonl:
// read back with jq, as a script would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "every_type.h"
#include "quorva_run.h"

using namespace testing_pdb;

namespace {

// Gives each test a scratch folder and two ways to run quorva: directly, with status and both
// outputs at hand, or inside a shell pipeline whose standard output is compared.
class JsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so a machine without jq reports skipped
    // tests, not failed ones.
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  }
  QuorvaResult Quorva(const std::vector<std::string>& args) { return RunQuorva(dir, args); }
  // Standard output of a shell pipeline run in the scratch folder.
  std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(("cd " + ShellQuote(dir.path()) + " && " + command).c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The status is that of the last command in the pipeline, such as jq or sort; what quorva
    // wrote is judged by the text returned.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
  }
  // quorva as the pipelines call it.
  std::string Q() const {
    // Pipelines do not go through RunQuorva, so the state folder is set here, inside the scratch
    // folder. The result is a command prefix, ready for arguments.
    return "XDG_STATE_HOME=" + ShellQuote(dir / "state") + " " + ShellQuote(QUORVA_BINARY_PATH);
  }
  TempDir dir;
};

// Values a JSON reader must get exactly: controls of every kind, quotes,
// Latin-1, extreme and non-finite numbers.
std::vector<Bytes> OddRecords() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The first two records hold the ends of the types' ranges, the third infinities and the fourth
  // a NaN. The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit
  // an int before the minus applies.
  return {
      Row("tab\there \"q\" back\\slash\nnext\x01\x1F\x7F\x80\x85\x9B\xA0\xE9\xFF", "-0.000001", -0.0, 1e-45f,
          -2147483647 - 1, -32768, Timestamp(1904, 1, 1, 0, 0, 0), Bytes{0, 0}, PackedDate(1904, 1, 1), -128, 1,
          4294967295UL, 65535, 255),
      Row("", "", 1.7976931348623157e308, 3.4028235e38f, 2147483647, 32767, Timestamp(2031, 12, 31, 23, 59, 59),
          Bytes{23, 59}, PackedDate(2031, 12, 31), 127, 0, 0, 0, 0),
      Row("inf", "1", kInf, -static_cast<float>(kInf), 0, 0, Timestamp(2007, 3, 15, 9, 5, 30), Bytes{9, 5},
          PackedDate(2007, 3, 15), 0, 1, 1, 1, 1),
      Row("nan", "2", std::nan(""), 0.1f, 1, 1, Timestamp(2000, 2, 29, 12, 0, 1), Bytes{12, 0}, PackedDate(2000, 2, 29),
          1, 0, 2147483648UL, 32768, 128),
  };
}

}  // namespace

TEST_F(JsonTest, DumpWritesOneTypedObjectPerRecordThatJqReadsBack) {
  PdbBuilder b;
  b.fields = kEveryType;
  // A quote in a field name makes the keys need escaping too, not only the values.
  b.fields[0].name = "Te\"xt";
  b.records = OddRecords();
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult r = Quorva({"dump", "--json", "t.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "{\"Te\\\"xt\":\"tab\\there \\\"q\\\" back\\\\slash\\nnext\\u0001\\u001f\\u007f\\u0080\\u0085\\u009b"
            "\xC2\xA0\xC3\xA9\xC3\xBF\",\"Numeric\":\"-0.000001\",\"Double\":-0,\"Float\":1e-45,"
            "\"Long\":-2147483648,\"Small\":-32768,\"Stamp\":\"1904-01-01T00:00:00\",\"Time\":\"00:00\","
            "\"Date\":\"1904-01-01\",\"Char\":-128,\"Bool\":true,\"ULong\":4294967295,\"UShort\":65535,\"Byte\":255,"
            "\"Unknown\":null}");
  // Every line is one JSON document, each value of its type.
  auto types = [](const char* doubleType, const char* floatType) {
    std::string line = "{";
    for (const Field& field : kEveryType) {
      // jq prints the key escaped again, so the expected text needs the backslash as well.
      const std::string name = field.name == "Text" ? "Te\\\"xt" : field.name;
      const char* type = field.type == PDB_TEXT || field.type == PDB_NUMERIC || field.type == PDB_TIMESTAMP ||
                                 field.type == PDB_TIME || field.type == PDB_DATE
                             ? "string"
                         : field.type == PDB_BOOLEAN ? "boolean"
                         : field.type == PDB_DOUBLE  ? doubleType
                         : field.type == PDB_FLOAT   ? floatType
                         : field.type == 0x63        ? "null"
                                                     : "number";
      line += (line.size() > 1 ? ",\"" : "\"") + name + "\":\"" + type + "\"";
    }
    return line + "}\n";
  };
  // Each object becomes a map from key to type name, and sort -u folds equal lines. The first two
  // records give number and number, the NaN record string and number, the infinities string and
  // string: three lines from four records, already in sorted order.
  EXPECT_EQ(Shell(Q() + " dump --json t.pdb | jq -c 'map_values(type)' | sort -u"),
            types("number", "number") + types("string", "number") + types("string", "string"));
}

// Every type's value goes out as JSON, through jq, and back in by import to
// the same bytes.
TEST_F(JsonTest, EveryTypeRoundTripsThroughJq) {
  PdbBuilder b;
  b.fields = kEveryType;
  b.fields.pop_back();  // a type without values has nothing to carry
  b.records = OddRecords();
  // Each record is rebuilt without the dropped field, because its table of offsets would otherwise
  // still count that field.
  for (Bytes& record : b.records) {
    std::vector<Bytes> values;
    for (size_t f = 0; f < b.fields.size(); ++f) {
      // Value f runs from offset word f to word f + 1: value 0 lies between the offsets at bytes 0
      // and 2. For the last field kept, the end is the start of the dropped one, still present in
      // the old record.
      const size_t at = pdb::GetWord(record.data() + 2 * f), end = pdb::GetWord(record.data() + 2 * f + 2);
      values.emplace_back(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(end));
    }
    record = Record(values);
  }
  WriteFileBytes(dir / "t.pdb", b.Build());
  // The target has the same fields and no records, so whatever it holds afterwards came through
  // the CSV.
  PdbBuilder empty = b;
  empty.records.clear();
  WriteFileBytes(dir / "back.pdb", empty.Build());
  // jq writes the keys once, then every record's values in field order.
  Shell(Q() + " dump --json t.pdb | jq -rs '(.[0] | keys_unsorted | @csv), (.[] | [.[]] | @csv)' >rows.csv");
  QuorvaResult in = Quorva({"import", "back.pdb", "rows.csv"});
  ASSERT_EQ(in.status, 0) << in.err;
  // Compares bytes, not printed values, so negative zero must keep its sign and 0.1f its exact
  // bits.
  EXPECT_EQ(RecordsOf(ReadFileBytes(dir / "back.pdb")), b.records);
}

TEST_F(JsonTest, InfoStatsListAndFindWriteJson) {
  std::filesystem::create_directories(dir / "docs/sub");
  ASSERT_EQ(Quorva({"create", "docs/a.pdb", "Name:TEXT", "Price:NUMBER", "Paid:TRUE/FALSE"}).status, 0);
  ASSERT_EQ(Quorva({"create", "docs/sub/b.pdb", "Title:TEXT"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/a.pdb", "tea\ncup", "2.5", "TRUE"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/a.pdb", "coffee", "-1", "FALSE"}).status, 0);
  ASSERT_EQ(Quorva({"add", "docs/sub/b.pdb", "Tea for two"}).status, 0);

  // The appinfo number is taken from the plain output of info, so the test fixes no value and only
  // asks that both forms agree.
  EXPECT_EQ(Quorva({"info", "--json", "docs/a.pdb"}).out,
            "{\"name\":\"a\",\"records\":2,\"appinfo\":" + Shell(Q() + " info docs/a.pdb | awk '$1==\"appinfo\"{printf $2}'") +
                ",\"fields\":[{\"name\":\"Name\",\"type\":\"TEXT\",\"size\":32765},"
                "{\"name\":\"Price\",\"type\":\"DOUBLE\",\"size\":8},{\"name\":\"Paid\",\"type\":\"BOOLEAN\",\"size\":1}]}\n");
  EXPECT_EQ(Shell(Q() + " info --json docs/a.pdb | jq -r '.fields[1].name, .records'"), "Price\n2\n");
  // 2.5 and -1 give the sum 1.5 and the average 0.75. The numbers come unpadded, not with the two
  // decimals of the text form.
  EXPECT_EQ(Quorva({"stats", "--json", "docs/a.pdb", "Price"}).out,
            "{\"maximum\":2.5,\"minimum\":-1,\"sum\":1.5,\"average\":0.75}\n");
  EXPECT_EQ(Shell(Q() + " stats --json docs/a.pdb Price | jq '.sum * 2'"), "3\n");
  ASSERT_EQ(Quorva({"create", "e.pdb", "Price:NUMBER"}).status, 0);
  // Where the text form leaves the values empty, JSON has null, so the keys are the same with or
  // without records.
  EXPECT_EQ(Quorva({"stats", "--json", "e.pdb", "Price"}).out,
            "{\"maximum\":null,\"minimum\":null,\"sum\":null,\"average\":null}\n");

  // The list's order is the order the folders yield their entries.
  const std::string paths = Shell(Q() + " list docs | cut -f2");
  ASSERT_TRUE(paths == "docs/sub/b.pdb\ndocs/a.pdb\n" || paths == "docs/a.pdb\ndocs/sub/b.pdb\n") << paths;
  // "docs/" is five characters long, so index 5 is the first one after it: 's' when docs/sub/b.pdb
  // comes first, 'a' when docs/a.pdb does.
  const bool bFirst = paths[5] == 's';
  const std::string listA = "{\"name\":\"a\",\"path\":\"docs/a.pdb\"}\n";
  const std::string listB = "{\"name\":\"b\",\"path\":\"docs/sub/b.pdb\"}\n";
  EXPECT_EQ(Quorva({"list", "--json", "docs"}).out, bFirst ? listB + listA : listA + listB);
  EXPECT_EQ(Shell(Q() + " list --json docs | jq -r .path"), paths);

  EXPECT_EQ(Quorva({"find", "--json", "--field", "Name", "docs/a.pdb", "t"}).out,
            "{\"record\":1,\"field\":\"Name\",\"value\":\"tea\\ncup\"}\n");
  // The option is accepted after the operands too, and a number is written as a JSON number,
  // without quotes.
  EXPECT_EQ(Quorva({"find", "docs/a.pdb", "2.5", "--json"}).out, "{\"record\":1,\"field\":\"Price\",\"value\":2.5}\n");
  // A search through a folder adds the path, which the search of a single file above leaves out.
  // Each database has exactly one match for "tea", so the paths found equal the list's.
  const std::string findA = "{\"path\":\"docs/a.pdb\",\"record\":1,\"field\":\"Name\",\"value\":\"tea\\ncup\"}\n";
  const std::string findB = "{\"path\":\"docs/sub/b.pdb\",\"record\":1,\"field\":\"Title\",\"value\":\"Tea for two\"}\n";
  EXPECT_EQ(Quorva({"find", "--json", "docs", "tea"}).out, bFirst ? findB + findA : findA + findB);
  EXPECT_EQ(Shell(Q() + " find --json docs tea | jq -r .path"), paths);
}

TEST_F(JsonTest, ExportWritesTsvAndJsonLines) {
  PdbBuilder b;
  b.fields = kEveryType;
  b.records = OddRecords();
  WriteFileBytes(dir / "t.pdb", b.Build());
  QuorvaResult jsonl = Quorva({"export", "--format", "jsonl", "t.pdb"});
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out, Quorva({"dump", "--json", "t.pdb"}).out);
  QuorvaResult tsv = Quorva({"export", "--format", "tsv", "--output", "t.tsv", "t.pdb"});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  const Bytes written = ReadFileBytes(dir / "t.tsv");
  const std::string text(written.begin(), written.end());
  // Line breaks inside values are escaped, so a raw one ends a record. Skipping two of them, the
  // header's and the first record's, leads to the start of the second record.
  const size_t second = text.find('\n', text.find('\n') + 1) + 1;
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Text\tNumeric\tDouble\tFloat\tLong\tSmall\tStamp\tTime\tDate\tChar\tBool\tULong\tUShort\tByte\tUnknown\n");
  // Tabs and backslashes are escaped, but quotes stay as they are and the value is not wrapped in
  // any, unlike in CSV.
  EXPECT_EQ(text.substr(text.find('\n') + 1, 20), "tab\\there \"q\" back\\\\");
  // Empty text and the field of unknown type both come out as nothing between the tabs, so every
  // row keeps its number of columns.
  EXPECT_EQ(text.substr(second, text.find('\n', second) + 1 - second),
            "\t\t1.7976931348623157e+308\t3.4028235e+38\t2147483647\t32767\t2031-12-31T23:59:59\t23:59\t2031-12-31\t"
            "127\tFALSE\t0\t0\t0\t\n");
  EXPECT_EQ(Quorva({"export", "--format", "xml", "t.pdb"}).status, 1);
}
