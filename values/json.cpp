/*
 * Writes text, numbers and stored field values as JSON, and whole records as JSON lines or
 * tab-separated lines. Every JSON string, whatever its source encoding, is decoded to code points
 * that pass through AppendCodePoint, the one place that escapes. RecordWriter prepares types and
 * keys once, then AppendRecord reuses its buffers for each record. Output is appended to out,
 * which is never cleared here.
 */
#include "values/json.h"

#include "values/escape.h"
#include "platform/core/utf.h"
#include "values/stored_value.h"

namespace cli::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendCodePoint(std::string& out, char32_t c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    return;
  }
  platform::AppendUtf8(out, c);
}

}  // namespace

void AppendString(std::string& out, std::string_view utf8) {
  out += '"';
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      AppendCodePoint(out, b);
      ++i;
      continue;
    }
    // A byte that begins no whole UTF-8 sequence stands for U+FFFD.
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for length 2, 3 or 4. E2 82 AC
    // starts as 2, becomes 0x82, then 0x20AC.
    char32_t c = b & (0x7F >> len);
    // 80 to C1 and F5 to FF can start no valid sequence. The length test must hold before the loop
    // reads ahead.
    bool whole = b >= 0xC2 && b <= 0xF4 && i + len <= utf8.size();
    for (size_t k = 1; whole && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(utf8[i + k]);
      whole = (cc & 0xC0) == 0x80;
      c = (c << 6) | (cc & 0x3F);
    }
    // Also refuses overlong forms (E0 80 AF would be a second spelling of "/"), values past
    // U+10FFFF and surrogates.
    if (!whole || (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      AppendCodePoint(out, 0xFFFD);
      // Only one byte is passed over, so an "A" after a broken lead byte is still written.
      ++i;
      continue;
    }
    AppendCodePoint(out, c);
    i += len;
  }
  out += '"';
}

void AppendLatin1String(std::string& out, std::string_view latin1) {
  out += '"';
  for (char b : latin1) AppendCodePoint(out, static_cast<unsigned char>(b));
  out += '"';
}

void AppendString(std::string& out, const CString& value) {
  const std::u16string& s = value.str();
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (CString::IsHostByte(s[i])) {
      c = 0xFFFD;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The ++i uses up the second half; a
      // half without its partner falls to the next branch.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendCodePoint(out, c);
  }
  out += '"';
}

void AppendKey(std::string& out, std::string_view key, bool first) {
  if (!first) out += ',';
  AppendString(out, key);
  out += ':';
}

void AppendNumber(std::string& out, std::string_view number) {
  // JSON has no infinity or NaN. An "i" or "n" anywhere, as in "-inf" or "nan", makes the value a
  // quoted string, as does an empty one; 1.5e+20 goes out bare.
  const bool finite = !number.empty() && number.find_first_of("in") == std::string_view::npos;
  if (finite) {
    out += number;
  } else {
    AppendString(out, number);
  }
}

namespace {

// value holds the field's stored value as export writes it.
void AppendTyped(std::string& out, ValueKind kind, const std::string& value) {
  switch (kind) {
    // Text is still one byte a character here, so it needs the Latin-1 path; read as UTF-8, a lone
    // E9 would become U+FFFD.
    case ValueKind::kText: AppendLatin1String(out, value); break;
    case ValueKind::kReal:
    case ValueKind::kInteger: AppendNumber(out, value); break;
    case ValueKind::kBoolean: out += value == "TRUE" ? "true" : "false"; break;
    case ValueKind::kIsoText: AppendString(out, value); break;
    case ValueKind::kNone: out += "null"; break;
  }
}

}  // namespace

void AppendValue(std::string& out, CPDBDatabase& db, DWORD record, WORD f) {
  std::string value;
  const WORD type = db.GetFieldType(f);
  AppendStoredValue(db, record, f, type, value);
  AppendTyped(out, KindOf(type), value);
}

}  // namespace cli::json

namespace cli {

// Each key is stored escaped, quoted and with its colon. Types and keys are fixed here, so a
// change of the database's fields needs a new writer.
RecordWriter::RecordWriter(CPDBDatabase& db, Format format) : m_db(db), m_format(format) {
  for (WORD f = 0; f < db.m_nFieldCount; ++f) {
    m_types.push_back(db.GetFieldType(f));
    std::string key;
    json::AppendString(key, db.GetFieldName(f));
    key += ':';
    m_keys.push_back(std::move(key));
  }
}

void RecordWriter::AppendHeader(std::string& out) const {
  // JSON lines need no header, as each record carries its keys.
  if (m_format != Format::kTsv) return;
  for (WORD f = 0; f < m_db.m_nFieldCount; ++f) {
    if (f) out += '\t';
    AppendEscaped(out, m_db.GetFieldName(f));
  }
  out += '\n';
}

void RecordWriter::AppendRecord(std::string& out, WORD r) {
  m_db.ReadRecordBytes(r, m_record);
  const BYTE* end = m_record.data() + m_record.size();
  if (m_format == Format::kJsonl) out += '{';
  for (WORD f = 0; f < m_types.size(); ++f) {
    // AppendValueBytes appends, so the previous field's text must go first.
    m_value.clear();
    AppendValueBytes(FieldValueIn(m_record.data(), end, f), end, m_types[f], m_value);
    const ValueKind kind = KindOf(m_types[f]);
    if (m_format == Format::kJsonl) {
      if (f) out += ',';
      out += m_keys[f];
      json::AppendTyped(out, kind, m_value);
    } else {
      if (f) out += '\t';
      if (kind == ValueKind::kText) {
        // Escaping keeps a TAB or line end inside a text from splitting the column or the line.
        AppendEscaped(out, CString::FromLatin1(m_value));
      } else {
        out += m_value;
      }
    }
  }
  out += m_format == Format::kJsonl ? "}\n" : "\n";
}

}  // namespace cli
