// --match and its options, the browser's filter, and the other options of
// dump and counts.
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/record_filter.h"

namespace cli {

// The list holds the addresses of this object's members, so the object must stay in place until
// ReadOptions has filled them.
void MatchOptions::Bind(std::vector<Option>& options) {
  options.push_back({"--match", nullptr, &text});
  options.push_back({"--field", nullptr, &field});
  options.push_back({"--case", &matchCase});
  options.push_back({"--begin", &begin});
  options.push_back({"--word", &word});
  options.push_back({"--exact", &exact});
}

// Without --match the other options would have no effect, so the first one given is refused by
// name instead of being ignored.
int MatchOptions::Check() const {
  if (!text) {
    const std::pair<bool, const char*> given[] = {
        {field != nullptr, "--field"}, {matchCase, "--case"}, {begin, "--begin"}, {word, "--word"}, {exact, "--exact"}};
    for (const auto& [on, name] : given) {
      if (on) return Usage(std::string(name) + " goes with --match TEXT");
    }
    return kOk;
  }
  if (exact && !field) return Usage("--exact needs --field: the field whose whole text is TEXT");
  if (exact && (begin || word)) return Usage("--exact compares the whole text: it takes no --begin or --word");
  if (!CString::FromUtf8Exact(text)) return Fail("the search text is not valid UTF-8");
  // Find refuses an empty text; an exact empty text is the empty value.
  if (!exact && !*text) return Usage("the search text is empty");
  return kOk;
}

// Without --match, *kept is left alone: a caller that passes it empty can tell "no filter" from a
// filter that kept no record, which is a list of length zero.
int MatchOptions::Select(CPDBDatabase& db, const char* file, std::optional<std::vector<WORD>>* kept) const {
  if (!text) return kOk;
  FilterCondition condition;
  condition.options.strText = CString::FromUtf8(text);
  condition.options.bCaseSensitive = matchCase;
  condition.options.bBeginWith = begin;
  condition.options.bWholeWord = word;
  condition.bExact = exact;
  // One named field narrows the search to its column; without --field the condition keeps its
  // defaults for which fields to look in.
  if (field) {
    const std::optional<WORD> f = FieldNamed(db, field);
    if (!f) return Fail(ShownFile(file) + " has no field named \"" + Shown(std::string(field)) + "\"");
    condition.options.bAllFields = FALSE;
    condition.options.nColumn = *f;
  }
  kept->emplace(FilterRecords(db, {condition}));
  return kOk;
}

// The match options join the same list, so one pass reads them all in any order. Check has to come
// last, as it judges how they combine and needs every one of them read.
int TextOptions::Read(int& argc, char** argv) {
  const char* digitsText = nullptr;
  std::vector<Option> options = {{"--json", &asJson}, {"--digits", nullptr, &digitsText}};
  match.Bind(options);
  if (int rc = ReadOptions(argc, argv, options)) return rc;
  if (int rc = ReadDigits(digitsText, &digits)) return rc;
  return match.Check();
}

}  // namespace cli
