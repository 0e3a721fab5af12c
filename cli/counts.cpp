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
  TextOptions options;
  if (int rc = options.Read(argc, argv)) return rc;
  if (argc != 2) return Usage(argc < 1 ? "missing FILE" : argc < 2 ? "missing FIELD" : "one FILE and one FIELD only");
  CPDBDatabase db;
  db.UseDecimalDigits(&options.digits);
  if (int rc = OpenTable(db, argv[0], false)) return rc;
  const std::optional<WORD> field = FieldNamed(db, argv[1]);
  if (!field) return Fail(ShownFile(argv[0]) + " has no field named \"" + Shown(std::string(argv[1])) + "\"");
  std::optional<std::vector<WORD>> kept;
  if (int rc = options.match.Select(db, argv[0], &kept)) return rc;
  const ValueTally counts = TallyValues(db, *field, kept ? &*kept : nullptr);
  db.ConfirmUnchanged();
  std::string out;
  out.reserve(1 << 16);
  for (size_t i = 0; i < counts.size(); ++i) {
    const std::string_view text = counts.Text(i);
    if (options.asJson) {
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
