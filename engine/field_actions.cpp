/*
 * Reduces a text to its ASCII digits: "+1 (23)" gives "123".
 */
#include "engine/field_actions.h"

CString CallNumberDigits(const CString& text) {
  std::u16string digits;
  for (char16_t c : text.str()) {
    if (c >= u'0' && c <= u'9') digits += c;
  }
  return CString(std::move(digits));
}
