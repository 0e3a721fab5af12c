// quorva set: one record changed, every value or only the fields named.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_internal.h"
#include "engine/record_builder.h"
#include "values/values.h"

namespace cli {
namespace {

// FIELD=VALUE words, when every word is one that names a field of db (in any
// letter case): the field and the value of each; nullopt for the positional form.
std::optional<std::vector<std::pair<WORD, const char*>>> NamedValues(const CPDBDatabase& db, int argc, char** argv) {
  std::vector<std::pair<WORD, const char*>> named;
  for (int i = 0; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (!equals) return std::nullopt;
    std::optional<WORD> f = FieldNamed(db, std::string(argv[i], static_cast<size_t>(equals - argv[i])).c_str());
    if (!f) return std::nullopt;
    named.emplace_back(*f, equals + 1);
  }
  return named;
}

}  // namespace

int Set(int argc, char** argv) {
  if (int rc = ReadOptions(argc, argv, {})) return rc;
  if (argc < 2) return Usage(argc < 1 ? "missing FILE" : "missing N");
  std::optional<long> n = RecordNumber(argv[1]);
  if (!n) return Usage("N is a record number, counted from 1");
  CPDBDatabase db;
  if (int rc = OpenTable(db, argv[0], true)) return rc;
  std::optional<WORD> r = RecordIndex(db, argv[0], *n);
  if (!r) return kUsage;
  std::vector<FieldValue> values;
  const auto named = argc > 2 ? NamedValues(db, argc - 2, argv + 2) : std::nullopt;
  if (named) {
    // The fields not named keep their stored bytes.
    values.resize(db.m_nFieldCount);
    std::vector<bool> given(db.m_nFieldCount);
    for (const auto& [f, text] : *named) {
      if (given[f]) return Usage("field " + Shown(db.GetFieldName(f)) + " is named twice");
      given[f] = true;
    }
    for (WORD f = 0; f < db.m_nFieldCount; ++f) {
      if (!given[f]) values[f].kept = StoredValueBytes(db, *r, f);
    }
    for (const auto& [f, text] : *named) {
      const std::string field = "field " + Shown(db.GetFieldName(f)) + ": ";
      if (!CString::FromUtf8Exact(text)) return Fail(field + "the value is not valid UTF-8");
      std::optional<FieldValue> value = ParseValue(db.GetFieldType(f), text);
      if (!value) return Fail(field + Expected(db.GetFieldType(f)));
      values[f] = *value;
    }
    if (int bad = ValidateRecord(db, values); bad >= 0) {
      const auto f = static_cast<WORD>(bad);
      return Fail("field " + Shown(db.GetFieldName(f)) + ": " + Refusal(db, f, values[f]));
    }
  } else {
    // Not every value fits: a FIELD=VALUE word that names no field says why.
    for (int i = 2; argc - 2 != db.m_nFieldCount && i < argc; ++i) {
      if (const char* equals = std::strchr(argv[i], '=')) {
        return Fail(ShownFile(argv[0]) + " has no field named \"" + Shown(std::string(argv[i], static_cast<size_t>(equals - argv[i]))) +
                    "\" (FIELD=VALUE changes one field)");
      }
    }
    if (int rc = ReadValues(db, argc - 2, argv + 2, &values)) return rc;
  }
  std::optional<std::vector<BYTE>> record = BuildRecord(db, values);
  if (!record) return Fail("the record would be larger than a record can be (64 KB)");
  if (db.ModifyRecord(*r, record->data(), static_cast<int>(record->size())) < 0) {
    return RefusedChange(db, "the record could not be changed");
  }
  return Done(db);
}

}  // namespace cli
