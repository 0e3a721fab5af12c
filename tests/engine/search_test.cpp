#include "engine/search.h"

#include <limits>
#include <string>

#include "engine_fixture.h"

using namespace testing_pdb;

namespace {

TEST(MatchFieldText, Options) {
  struct {
    const char16_t* value;
    const char16_t* pattern;
    bool caseSensitive, beginWith, wholeWord;
    int posIn;
    bool found;
    int posOut;
  } cases[] = {
      {u"ABC", u"abc", false, false, false, -1, true, 0},
      {u"ABC", u"abc", true, false, false, -1, false, -1},
      {u"xÉcole", u"éCOLE", false, false, false, -1, true, 1},  // the file's letters fold in any locale
      {u"À", u"à", false, false, false, -1, true, 0},            // both ends of the folded range
      {u"Þ", u"þ", false, false, false, -1, true, 0},
      {u"÷", u"×", false, false, false, -1, false, -1},  // × and ÷ are no letter pair
      {u"×", u"÷", false, false, false, -1, false, -1},
      {u"abc", u"ab", false, true, false, -1, true, 0},
      {u"cab", u"ab", false, true, false, -1, false, -1},
      {u"cab", u"ab", false, false, false, -1, true, 1},
      // Whole word: only the end of the first occurrence counts, and only a blank ends a word.
      {u"cat", u"cat", false, false, true, -1, true, 0},
      {u"cat food", u"cat", false, false, true, -1, true, 0},
      {u"tomcat", u"cat", false, false, true, -1, true, 3},
      {u"cats", u"cat", false, false, true, -1, false, -1},
      {u"cats cat", u"cat", false, false, true, -1, false, -1},
      {u"cat\r\nfood", u"cat", false, false, true, -1, false, -1},
      {u"cat\tfood", u"cat", false, false, true, -1, false, -1},
      {u"cat.", u"cat", false, false, true, -1, false, -1},
      {u"cat food", u"cat", false, true, true, -1, true, 0},
      {u"cat", u"cat", false, true, true, -1, true, 0},
      {u"cats", u"cat", false, true, true, -1, false, -1},
      // Continuing after a match: aaa / aa.
      {u"aaa", u"aa", false, false, false, -1, true, 0},
      {u"aaa", u"aa", false, false, false, 0, true, 1},
      {u"aaa", u"aa", false, false, false, 1, false, 1},
      {u"aaa", u"a", false, true, false, 0, false, 0},  // begin-with matches a field once
      {u"ab", u"b", false, false, false, 5, false, 5},  // start beyond the end
      {u"", u"a", false, false, false, -1, false, -1},
  };
  for (const auto& c : cases) {
    int pos = c.posIn;
    CString value(c.value), pattern(c.pattern);
    EXPECT_EQ(MatchFieldText(value, pattern, c.caseSensitive, c.beginWith, c.wholeWord, pos), c.found)
        << value << " / " << pattern;
    EXPECT_EQ(pos, c.posOut) << value << " / " << pattern;
    EXPECT_EQ(value, CString(c.value));  // the caller's texts are not folded
  }
}

class SearchTest : public EngineTest {
 protected:
  // Name | Note | Price (DOUBLE)
  void SetUp() override {
    PdbBuilder b;
    b.fields = {{PDB_TEXT, "Name", 100}, {PDB_TEXT, "Note", 100}, {PDB_DOUBLE, "Price"}};
    b.records = {Record({Text("cat food"), Text("x"), Double(1.5)}), Record({Text("aaa"), Text("tomcat"), Double(2)}),
                 Record({Text("dog"), Text("cat"), Double(12.25)})};
    OpenBytes(b.Build());
  }
  static SearchState Options(const char16_t* text, bool wholeWord = false, bool beginWith = false, int column = -1) {
    SearchState s;
    s.Reset();
    s.strText = text;
    s.bWholeWord = wholeWord;
    s.bBeginWith = beginWith;
    s.bAllFields = column < 0;
    s.nColumn = column < 0 ? 0 : column;
    s.nField = -1;  // as the Find dialog leaves it
    return s;
  }
};

TEST_F(SearchTest, FindThenFindNextVisitsEveryMatchInOrder) {
  struct {
    SearchState options;
    std::vector<SearchMatch> want;
  } cases[] = {
      {Options(u"aa"), {{1, 0, 0}, {1, 0, 1}}},
      {Options(u"cat"), {{0, 0, 0}, {1, 1, 3}, {2, 1, 0}}},
      {Options(u"cat", true), {{0, 0, 0}, {1, 1, 3}, {2, 1, 0}}},
      {Options(u"cat", false, true), {{0, 0, 0}, {2, 1, 0}}},
      {Options(u"cat", false, false, 1), {{1, 1, 3}, {2, 1, 0}}},  // one field: field 0's match is ignored
      {Options(u"CAT", false, false, 0), {{0, 0, 0}}},
      // Numbers are searched in their display form: 1.5 shows as 1.50.
      {Options(u"1.50"), {{0, 2, 0}}},
      {Options(u"1.500"), {}},
      {Options(u"2.", false, false, 2), {{1, 2, 0}, {2, 2, 1}}},
      {Options(u""), {}},
      {Options(u"cat", false, false, 3), {}},  // a column the table lacks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindAllMatches(db, c.options), c.want) << c.options.strText << " column " << c.options.nColumn;
  }
  EXPECT_EQ(FindAllMatches(db, Options(u"cat"), 2).size(), 2u);
}

TEST_F(SearchTest, StepsGoForwardWithoutWrappingAndEndDisablesFindNext) {
  SearchState s = Options(u"cat");
  // A match in the last field of a record: Find Next goes on with the next record's first field.
  s.nRecord = 1;
  ASSERT_EQ(RunSearchStep(db, s), SearchOutcome::kFound);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField, s.nMatchPos), std::make_tuple(1, 1, 3));
  ASSERT_EQ(RunSearchStep(db, s), SearchOutcome::kFound);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField, s.nMatchPos), std::make_tuple(2, 1, 0));
  // Record 0 holds a match too, but the search never wraps.
  EXPECT_EQ(RunSearchStep(db, s), SearchOutcome::kNotFound);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField), std::make_tuple(-1, -1));
  EXPECT_EQ(RunSearchStep(db, s), SearchOutcome::kNotFound);

  SearchState empty;  // before any Find
  EXPECT_EQ(RunSearchStep(db, empty), SearchOutcome::kNotSetUp);
  EXPECT_EQ(std::make_tuple(empty.nRecord, empty.nField), std::make_tuple(-1, -1));
}

TEST_F(SearchTest, FromCursorStartsAtTheCursorFieldFromItsBeginning) {
  SearchState s = Options(u"cat");
  s.bFromCursor = TRUE;
  ApplyCursor(s, 1, 1);
  ASSERT_EQ(RunSearchStep(db, s), SearchOutcome::kFound);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField, s.nMatchPos), std::make_tuple(1, 1, 3));
  // "a" is in both fields of record 1: the match before the cursor's field is passed over.
  SearchState both = Options(u"a");
  both.bFromCursor = TRUE;
  ApplyCursor(both, 1, 1);
  ASSERT_EQ(RunSearchStep(db, both), SearchOutcome::kFound);
  EXPECT_EQ(std::make_tuple(both.nRecord, both.nField, both.nMatchPos), std::make_tuple(1, 1, 4));
  // The user moves on to record 2 field 0; Find Next continues from there.
  ApplyCursor(s, 2, 0);
  s.nMatchPos = -1;
  ASSERT_EQ(RunSearchStep(db, s), SearchOutcome::kFound);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField), std::make_tuple(2, 1));

  ApplyCursor(s, -1, 7);  // no current record: record 0, field 0
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField), std::make_tuple(0, 0));
  s.bFromCursor = FALSE;
  ApplyCursor(s, 2, 2);
  EXPECT_EQ(std::make_tuple(s.nRecord, s.nField), std::make_tuple(0, 0));
}

// Every match in the order Find and Find Next visit them, found one display
// text at a time through the public matcher: what a run through the records'
// bytes must agree with, for every type, line breaks and Latin-1 letters.
std::vector<SearchMatch> MatchesValueByValue(CPDBDatabase& db, const CString& pattern, bool caseSensitive) {
  std::vector<SearchMatch> found;
  for (WORD r = 0; r < db.GetRecordCount(); ++r) {
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      const CString text = db.GetFieldText(db.GetRecordOffset(r), f, FieldText::kFull);
      int pos = -1;
      while (MatchFieldText(text, pattern, caseSensitive, FALSE, FALSE, pos)) found.push_back({r, f, pos});
    }
  }
  return found;
}

TEST_F(SearchTest, EveryTypeMatchesAsItsDisplayTextDoes) {
  db.CloseDatabase();
  SYSTEMTIME day{};
  day.wYear = 1999, day.wMonth = 12, day.wDay = 31;
  PdbBuilder b;
  for (unsigned type = PDB_TEXT; type <= PDB_BYTE; ++type) b.fields.push_back({type, "F" + std::to_string(type), 40, 2});
  const double inf = std::numeric_limits<double>::infinity();
  b.records = {
      Record({Text("\xC7" "a\nva \xC9T\xC9"), Double(inf), Float(std::numeric_limits<float>::quiet_NaN()),
              U32(0xFFFFFFFB), U16(0xFFFF), Timestamp(2001, 2, 3, 4, 5, 6), Bytes{9, 5}, U16(EncodeDate(day)), U8(0xFF),
              U8(1), Text("-12.50"), U32(4000000000UL), U16(65535), U8(200)}),
      Record({Text("TRUE e+ \xFF"), Double(1e300), Float(2.5f), U32(7), U16(9), Timestamp(1960, 5, 5, 12, 0, 0),
              Bytes{23, 59}, U16(EncodeDate(day)), U8(5), U8(0), Text("1e5"), U32(0), U16(1), U8(0)}),
      Bytes{},  // no bytes at all: every value reads as empty or zero
  };
  OpenBytes(b.Build());
  for (const char16_t* text : {u"\u00e9", u"\u00c7A\r\nV", u"inf", u"NaN", u"-1", u"true", u"9:5", u"e+", u"5", u"2001",
                               u"\u00ff", u"\u0178", u"00", u"a", u"-", u"1999", u"FALSE"}) {
    for (bool caseSensitive : {false, true}) {
      SearchState s = Options(text);
      s.bCaseSensitive = caseSensitive;
      EXPECT_EQ(FindAllMatches(db, s), MatchesValueByValue(db, text, caseSensitive))
          << CString(text).ToUtf8() << (caseSensitive ? ", case sensitive" : "");
    }
  }
  // Not every case above is empty: the comparison has something to compare.
  EXPECT_EQ(MatchesValueByValue(db, u"inf", false).size(), 1u);
  EXPECT_EQ(MatchesValueByValue(db, u"\u00e9", false).size(), 2u);
}

TEST_F(SearchTest, ATableWithoutRecordsFindsNothing) {
  db.CloseDatabase();
  PdbBuilder b;
  b.fields = {{PDB_TEXT, "Name", 10}};
  OpenBytes(b.Build());
  SearchState s = Options(u"a");
  EXPECT_EQ(RunSearchStep(db, s), SearchOutcome::kNotFound);
  EXPECT_EQ(s.nRecord, -1);
}

}  // namespace
