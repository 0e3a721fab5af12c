// quorva find: Find for scripts, through the engine function the screens call.
#include <cstring>
#include <optional>
#include <string>

#include "cli/cli_internal.h"
#include "engine/search.h"
#include "platform/core/device.h"
#include "values/json.h"

namespace cli {
namespace {

// Appends every field Find stops at in db, each line after prefix (the
// database's path and a TAB, or nothing); false when nothing matched.
bool FindIn(CPDBDatabase& db, const SearchState& search, const std::string* path, bool asJson, std::string& out) {
  // Find Next may stop in one field more than once; a field is printed once.
  int lastRecord = -1, lastField = -1;
  for (const SearchMatch& m : FindAllMatches(db, search)) {
    if (m.record == lastRecord && m.field == lastField) continue;
    lastRecord = m.record;
    lastField = m.field;
    const WORD f = static_cast<WORD>(m.field);
    const DWORD offset = db.GetRecordOffset(static_cast<WORD>(m.record));
    if (asJson) {
      out += '{';
      if (path) {
        AppendJsonPath(out, *path, true);
      }
      json::AppendKey(out, "record", !path);
      out += std::to_string(m.record + 1);
      json::AppendKey(out, "field");
      json::AppendString(out, db.GetFieldName(f));
      json::AppendKey(out, "value");
      json::AppendValue(out, db, offset, f);
      out += "}\n";
      continue;
    }
    if (path) {
      AppendEscaped(out, CString::FromHostName(*path));
      out += '\t';
    }
    out += std::to_string(m.record + 1);
    out += '\t';
    AppendEscaped(out, db.GetFieldName(f));
    out += '\t';
    AppendEscaped(out, db.GetFieldText(offset, f, FieldText::kFull));
    out += '\n';
  }
  db.ConfirmUnchanged();
  return lastRecord >= 0;
}

bool IsFolder(const char* path) {
  platform::FileInfo info;
  return platform::Device::Current().Fs().Inspect(path, true, &info) == 0 && info.kind == platform::FileKind::kFolder;
}

// What FindOrFail returns when the search ran and matched nothing.
constexpr int kNoMatch = -2;

int FindOrFail(int argc, char** argv) {
  bool asJson = false, matchCase = false, begin = false, word = false;
  const char* field = nullptr;
  const char* digitsText = nullptr;
  if (int rc = ReadOptions(argc, argv,
                           {{"--json", &asJson},
                            {"--case", &matchCase},
                            {"--begin", &begin},
                            {"--word", &word},
                            {"--field", nullptr, &field},
                            {"--digits", nullptr, &digitsText}})) {
    return rc;
  }
  int digits = 2;
  if (int rc = ReadDigits(digitsText, &digits)) return rc;
  SearchState search;
  search.bCaseSensitive = matchCase;
  search.bBeginWith = begin;
  search.bWholeWord = word;
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing TEXT" : "one FILE and one TEXT only");
  std::optional<CString> text = CString::FromUtf8Exact(argv[1]);
  if (!text) return Fail("the search text is not valid UTF-8");
  search.strText = *text;
  if (search.strText.IsEmpty()) return Usage("the search text is empty");

  if (IsFolder(argv[0])) {
    // Every database below the folder; one that cannot be read (or changes
    // while it is read) is reported and the rest are still searched, and one
    // without the field is passed by.
    std::vector<FoundDatabase> found;
    bool failed = false;
    if (int rc = DatabasesBelow(argv[0], &found, &failed)) return rc;
    bool matched = false;
    std::string out;
    for (const FoundDatabase& entry : found) {
      CPDBDatabase db;
      db.UseDecimalDigits(&digits);
      if (OpenTable(db, entry.path.c_str(), false) != kOk) {
        failed = true;
        continue;
      }
      SearchState one = search;
      if (field) {
        std::optional<WORD> f = FieldNamed(db, field);
        if (!f) continue;
        one.bAllFields = FALSE;
        one.nColumn = *f;
      }
      try {
        matched |= FindIn(db, one, &entry.path, asJson, out);
      } catch (const CFileException& e) {
        // Its lines may hold another file's bytes: none are printed.
        Fail(e.what());
        failed = true;
        out.clear();
        continue;
      }
      if (int rc = WriteOut(out)) return rc;
      out.clear();
    }
    return failed ? kUsage : matched ? kOk : kNoMatch;
  }

  CPDBDatabase db;
  db.UseDecimalDigits(&digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  if (field) {
    std::optional<WORD> f = FieldNamed(db, field);
    if (!f) return Fail(ShownFile(argv[0]) + " has no field named \"" + Shown(std::string(field)) + "\"");
    search.bAllFields = FALSE;
    search.nColumn = *f;
  }
  std::string out;
  const bool matched = FindIn(db, search, nullptr, asJson, out);
  if (int rc = WriteOut(out)) return rc;
  return matched ? kOk : kNoMatch;
}

}  // namespace

// As grep: 0 a match, 1 none, 2 an error (a usage error included).
int Find(int argc, char** argv) {
  int status;
  try {
    status = FindOrFail(argc, argv);
  } catch (const CFileException& e) {
    Fail(e.what());
    return 2;
  }
  return status == kOk || status == kHelpShown ? status : status == kNoMatch ? 1 : 2;
}

}  // namespace cli
