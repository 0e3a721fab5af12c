// quorva counts: the Count Values list for scripts, of every record or of
// those a filter keeps.
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/value_counts.h"
#include "values/json.h"

namespace cli {

int Counts(int argc, char** argv) {
  bool asJson = false;
  const char* digitsText = nullptr;
  MatchOptions match;
  std::vector<Option> options = {{"--json", &asJson}, {"--digits", nullptr, &digitsText}};
  match.Bind(options);
  if (int rc = ReadOptions(argc, argv, options)) return rc;
  int digits = 2;
  if (int rc = ReadDigits(digitsText, &digits)) return rc;
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing FIELD" : "one FILE and one FIELD only");
  if (int rc = match.Check()) return rc;
  CPDBDatabase db;
  db.UseDecimalDigits(&digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  const std::optional<WORD> field = FieldNamed(db, argv[1]);
  if (!field) return Fail(ShownFile(argv[0]) + " has no field named \"" + Shown(std::string(argv[1])) + "\"");
  std::optional<std::vector<WORD>> kept;
  if (int rc = match.Select(db, argv[0], &kept)) return rc;
  const ValueTally counts = TallyValues(db, *field, kept ? &*kept : nullptr);
  db.ConfirmUnchanged();
  std::string out;
  out.reserve(1 << 16);
  for (size_t i = 0; i < counts.size(); ++i) {
    const std::string_view text = counts.Text(i);
    if (asJson) {
      out += '{';
      json::AppendKey(out, "value", true);
      json::AppendString(out, text);
      json::AppendKey(out, "count");
      out += std::to_string(counts.Count(i));
      out += "}\n";
    } else {
      // An empty value is an empty field, so it cannot be taken for a text.
      if (platform::AllPass(text.data(), text.size(), IsPlainWord, IsPlainByte)) {
        out += text;
      } else {
        AppendEscapedUtf8(out, text);
      }
      out += '\t';
      out += std::to_string(counts.Count(i));
      out += '\n';
    }
    if (out.size() > (1 << 16)) {
      if (!Emit(out)) return OutputFailed();
      out.clear();
    }
  }
  return WriteOut(out);
}

}  // namespace cli
