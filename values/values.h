// Values typed on the command line or read from a CSV, read into what the
// field's editor would hold, and the command line's words for a refusal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/record_builder.h"

namespace cli {

// TRUE/FALSE: TRUE or FALSE in any case, 1 or 0. DATE: YYYY-MM-DD, a
// calendar date. TIME: HH:MM, from 00:00 to 23:59. DATE/TIME: YYYY-MM-DD
// HH:MM[:SS], a T allowed for the blank. Every other type takes the text as
// given, each line break (LF, CR LF or a CR alone) as the record editor holds
// it (CR LF), so it is validated as the editor would. The same reading for
// every entry (the editor's, add, set, import and SQL): see FieldType::parse.
// nullopt when the text has not the type's form. REQUIRES: utf8 is valid UTF-8.
std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8);
// The same into value, whose storage is reused (a row of many values); false
// for nullopt, value then unspecified.
bool ParseValue(WORD type, const std::string& utf8, FieldValue& value);

// Why field f refuses value (ValidateRecord or ParseValue said no), naming
// the form it expects: "expected a whole number from -128 to 127".
std::string Refusal(const CPDBDatabase& db, WORD f, const FieldValue& value, ValueForms forms = ValueForms::kEditor);

// Most values: ASCII without a line break or a NUL, the same in every
// reading (PlainValueBytes takes them as they stand).
bool IsPlainText(std::string_view utf8);

// Why a value or name holding c (above U+00FF) is refused.
std::string Unstorable(char32_t c);

// What a field of type takes, for a value without the type's form.
std::string Expected(WORD type);

}  // namespace cli
