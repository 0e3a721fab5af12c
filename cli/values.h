// Values typed on the command line, read into what the field's editor would hold.
#pragma once

#include <optional>
#include <string>

#include "engine/record_builder.h"

namespace cli {

// TRUE/FALSE: TRUE or FALSE in any case, 1 or 0. DATE: YYYY-MM-DD. TIME: HH:MM.
// DATE/TIME: YYYY-MM-DD HH:MM[:SS], a T allowed for the blank. Every other
// type takes the text as given, each line break as the record editor holds it
// (CR LF), so it is validated as the editor would. nullopt when the text has
// not that form. REQUIRES: utf8 is valid UTF-8.
std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8);

}  // namespace cli
