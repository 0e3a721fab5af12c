// The texts the field actions hand to other programs, taken from a field.
#pragma once

#include "platform/core/cstring.h"

// The number the Talk key calls: the characters '0' to '9' of text, in their
// order; everything else (a leading plus, blanks, dashes, brackets, letters,
// a decimal point) is dropped. Empty when text holds no digit.
CString CallNumberDigits(const CString& text);
