#include "engine/record_filter.h"
#include "engine/value_counts.h"

#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

class FilterTest : public EngineTest {
 protected:
  // Name | Note | Price (DOUBLE) | Seen (TRUE/FALSE)
  void SetUp() override {
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "Name", 100}, {PDB_TEXT, "Note", 100}, {PDB_DOUBLE, "Price"}, {PDB_BOOLEAN, "Seen"}};
    b.records = {Record({Text("cat food"), Text(""), Double(1.5), U8(1)}),
                 Record({Text("aaa"), Text("tomcat"), Double(2), U8(0)}),
                 Record({Text("dog"), Text("Cat"), Double(1.5), U8(1)}),
                 Record({Text("Dog"), Text(""), Double(2), U8(1)}),
                 Record({Text("dog"), Text("line\nbreak"), Double(12.25), U8(0)})};
    OpenBytes(b.Build());
  }
  static FilterCondition Find(const char16_t* text, int column = -1, bool caseSensitive = false,
                              bool beginWith = false, bool wholeWord = false) {
    FilterCondition c;
    c.options.strText = text;
    c.options.bAllFields = column < 0;
    c.options.nColumn = column < 0 ? 0 : column;
    c.options.bCaseSensitive = caseSensitive;
    c.options.bBeginWith = beginWith;
    c.options.bWholeWord = wholeWord;
    return c;
  }
  static FilterCondition Exact(int column, const char16_t* text) {
    FilterCondition c = Find(text, column);
    c.bExact = true;
    return c;
  }
};

// A record is shown when Find, started at its beginning, would stop in it.
TEST_F(FilterTest, KeepsTheRecordsFindWouldStopIn) {
  struct {
    std::vector<FilterCondition> conditions;
    std::vector<WORD> want;
  } cases[] = {
      {{Find(u"cat")}, {0, 1, 2}},
      {{Find(u"cat", 1)}, {1, 2}},
      {{Find(u"cat", -1, true)}, {0, 1}},
      {{Find(u"cat", -1, false, true)}, {0, 2}},
      {{Find(u"cat", -1, false, false, true)}, {0, 1, 2}},  // "cat food": a blank ends the word
      {{Find(u"do", 0, false, false, true)}, {}},
      {{Find(u"1.50")}, {0, 2}},  // numbers in their display form
      {{Find(u"TRUE", 3)}, {0, 2, 3}},
      {{Find(u"cat", 9)}, {}},  // a field the table lacks
      {{Exact(0, u"dog")}, {2, 4}},
      {{Exact(0, u"do")}, {}},
      {{Exact(1, u"")}, {0, 3}},
      {{Exact(1, u"line\r\nbreak")}, {4}},  // a line break as the full text shows it
      {{Exact(2, u"2.00")}, {1, 3}},
      {{Exact(9, u"")}, {}},
      {{Find(u"dog"), Exact(3, u"TRUE")}, {2, 3}},  // every condition
      {{}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterRecords(db, c.conditions), c.want)
        << (c.conditions.empty() ? CString() : c.conditions[0].options.strText);
  }
  const std::vector<WORD> order = {4, 3, 2, 1, 0};
  EXPECT_EQ(FilterRecords(db, {Find(u"dog")}, &order), (std::vector<WORD>{4, 3, 2}));
  const std::vector<WORD> some = {3, 9, 1};  // a number past the end is passed over
  EXPECT_EQ(FilterRecords(db, {}, &some), (std::vector<WORD>{3, 1}));
  EXPECT_FALSE(Find(u"").IsSetUp(db));
  EXPECT_TRUE(Exact(1, u"").IsSetUp(db));
  EXPECT_FALSE(Exact(4, u"x").IsSetUp(db));
}

TEST_F(FilterTest, CountsGroupDisplayTextsMostFrequentFirstTiesInOrder) {
  EXPECT_EQ(CountValues(db, 0), (std::vector<ValueCount>{{"dog", 2}, {"cat food", 1}, {"aaa", 1}, {"Dog", 1}}));
  EXPECT_EQ(CountValues(db, 1),
            (std::vector<ValueCount>{{"", 2}, {"tomcat", 1}, {"Cat", 1}, {"line\r\nbreak", 1}}));
  EXPECT_EQ(CountValues(db, 2), (std::vector<ValueCount>{{"1.50", 2}, {"2.00", 2}, {"12.25", 1}}));
  EXPECT_EQ(CountValues(db, 3), (std::vector<ValueCount>{{"TRUE", 3}, {"FALSE", 2}}));
  // Over the records shown, ties in the order shown.
  const std::vector<WORD> order = {3, 1, 0};
  EXPECT_EQ(CountValues(db, 2, &order), (std::vector<ValueCount>{{"2.00", 2}, {"1.50", 1}}));
  const std::vector<WORD> none;
  EXPECT_TRUE(CountValues(db, 0, &none).empty());
}

// Thousands of distinct texts, many alike in prefix and length, and one
// empty: each counted under its own text, most frequent first, ties in the
// order first seen.
class ValueCountsTest : public EngineTest {};

TEST_F(ValueCountsTest, ThousandsOfDistinctTextsAreKeptApart) {
  auto text = [](int i) { return (i % 2 ? "v" : "") + std::to_string(i) + std::string(i % 4, ' '); };
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 100}};
  for (int i = 0; i < 3000; ++i) {
    for (int n = 0; n <= i % 3; ++n) b.records.push_back(Record({Text(text(i))}));
  }
  b.records.push_back(Record({Text("")}));
  OpenBytes(b.Build());
  std::vector<ValueCount> want;
  for (size_t count = 3; count >= 1; --count) {
    for (int i = 0; i < 3000; ++i) {
      if (static_cast<size_t>(i % 3 + 1) == count) want.push_back({text(i), count});
    }
  }
  want.push_back({"", 1});
  EXPECT_EQ(CountValues(db, 0), want);
}

// Enough values that the counter's table grows many times, some sharing a
// prefix or differing in length only: every count as a plain tally makes it.
TEST_F(ValueCountsTest, ManyValuesAreEachCountedOnce) {
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 100}};
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    const int v = (i * 7919) % 700;
    texts.push_back(v % 3 ? "value " + std::to_string(v) : std::string(static_cast<size_t>(v % 40), 'x'));
    b.records.push_back(Record({Text(texts.back())}));
  }
  OpenBytes(b.Build());
  std::vector<ValueCount> tally;
  for (const std::string& t : texts) {
    auto it = std::find_if(tally.begin(), tally.end(), [&](const ValueCount& c) { return c.text == t; });
    if (it == tally.end())
      tally.push_back({t, 1});
    else
      ++it->count;
  }
  std::stable_sort(tally.begin(), tally.end(), [](const ValueCount& x, const ValueCount& y) { return x.count > y.count; });
  EXPECT_EQ(CountValues(db, 0), tally);
  const ValueTally counts = TallyValues(db, 0);
  ASSERT_EQ(counts.size(), tally.size());
  for (size_t i = 0; i < tally.size(); ++i) EXPECT_EQ(counts.Text(i), tally[i].text);
}

}  // namespace
