/*
 * Selects the records that meet all conditions, keeping the sequence of the given order, or record
 * order when none is given. Each condition is set up once as a test before the scan: an exact one
 * compares a field's full text, any other asks a RecordMatcher. A record is dropped at the first
 * test it fails; with no conditions, none in range is dropped.
 */
#include "engine/record_filter.h"

#include <memory>
#include <numeric>
#include <string>

bool FilterCondition::IsSetUp(const CPDBDatabase& db) const {
  // Empty text is allowed here, since an exact condition can look for values whose text is empty.
  if (bExact) return options.nColumn >= 0 && options.nColumn < db.m_nFieldCount;
  return !options.strText.IsEmpty();
}

namespace {

// One condition, set up once for the whole run.
class ConditionTest {
 public:
  ConditionTest(CPDBDatabase& db, const FilterCondition& condition) : m_db(db), m_condition(condition) {
    if (condition.bExact) {
      m_exact = condition.options.strText.ToUtf8();
    } else {
      m_matcher = std::make_unique<RecordMatcher>(db, condition.options);
    }
  }
  bool Meets(WORD record, const std::vector<BYTE>& bytes) {
    if (m_matcher) return m_matcher->MatchesRecord(record, m_condition.options);
    // A column of -1 becomes 65535, which is never below a 16-bit field count, so the condition
    // meets no record.
    const WORD field = static_cast<WORD>(m_condition.options.nColumn);
    if (field >= m_db.m_nFieldCount) return false;
    const BYTE* end = bytes.data() + bytes.size();
    m_text.clear();
    m_db.AppendValueText(FieldValueIn(bytes.data(), end, field), end, field, FieldText::kFull, m_text);
    return m_text == m_exact;
  }
  bool NeedsBytes() const { return !m_matcher; }

 private:
  CPDBDatabase& m_db;
  const FilterCondition& m_condition;
  std::unique_ptr<RecordMatcher> m_matcher;
  std::string m_exact;
  std::string m_text;
};

}  // namespace

std::vector<WORD> FilterRecords(CPDBDatabase& db, const std::vector<FilterCondition>& conditions,
                                const std::vector<WORD>* order) {
  std::vector<WORD> all;
  if (!order) {
    all.resize(static_cast<size_t>(db.GetRecordCount()));
    std::iota(all.begin(), all.end(), WORD{0});
    order = &all;
  }
  std::vector<ConditionTest> tests;
  tests.reserve(conditions.size());
  bool needBytes = false;
  for (const FilterCondition& c : conditions) {
    tests.emplace_back(db, c);
    // One exact test is enough to need the record's bytes; matchers take the record number
    // instead, so a run of matchers alone skips that read.
    needBytes |= tests.back().NeedsBytes();
  }
  std::vector<WORD> kept;
  std::vector<BYTE> bytes;
  const int count = db.GetRecordCount();
  for (WORD record : *order) {
    // A given order may name records beyond the end: with 10 records, index 10 is skipped.
    if (record >= count) continue;
    if (needBytes) db.ReadRecordBytes(record, bytes);
    bool meets = true;
    for (ConditionTest& test : tests) {
      if (!test.Meets(record, bytes)) {
        meets = false;
        break;
      }
    }
    if (meets) kept.push_back(record);
  }
  // What was kept came from one version of the file, or the scan fails.
  db.ConfirmUnchanged();
  return kept;
}
