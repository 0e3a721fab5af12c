// Values typed on the command line, read into what the field's editor would hold.
#pragma once

#include <optional>
#include <string>

#include "engine/record_builder.h"

namespace cli {

// TRUE/FALSE: TRUE or FALSE in any case, 1 or 0. DATE: YYYY-MM-DD. TIME: HH:MM.
// DATE/TIME: YYYY-MM-DD HH:MM[:SS], a T allowed for the blank. Every other
// type takes the text as given. nullopt when the text has not that form.
std::optional<FieldValue> ParseValue(WORD type, const std::string& utf8);

}  // namespace cli
