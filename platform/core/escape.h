// Bytes fit for a terminal: what a file, a database or a user typed may hold
// escape sequences that would steer the terminal it is printed on.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends bytes with every control character (C0, DEL, and C1 as UTF-8
// encodes it) as \xHH and the rest as it is; with rows, TAB, LF and CR LF are
// kept, as rows of data need them.
void AppendControlsEscaped(std::string& out, std::string_view bytes, bool rows);
// A message's text so escaped (no control character is kept).
std::string ForMessage(std::string_view text);

}  // namespace platform
