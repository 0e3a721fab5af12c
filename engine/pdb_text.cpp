// Stored values to display text, and the date conversions.
#include <cstring>

#include "engine/pdb_database.h"

namespace {

struct TypeInfo {
  const char16_t* name;
  const char16_t* sizeText;
};

// Indexed by type code.
constexpr TypeInfo kTypes[] = {
    {u"", u""},          {u"TEXT", u""},        {u"DOUBLE", u"8"}, {u"FLOAT", u"4"},  {u"LONG", u"4"},
    {u"SMALLINT", u"2"}, {u"TIMESTAMP", u"18"}, {u"TIME", u"2"},   {u"DATE", u"2"},   {u"CHAR", u"1"},
    {u"BOOLEAN", u"1"},  {u"NUMERIC", u""},     {u"ULONG", u"4"},  {u"USHORT", u"2"}, {u"BYTE", u"1"},
};

const TypeInfo* FindType(int code) {
  return code >= 0 && code < static_cast<int>(std::size(kTypes)) ? &kTypes[code] : nullptr;
}

}  // namespace

CString CDatatypeConversion::GetTypeName(int code) {
  const TypeInfo* t = FindType(code);
  return t ? CString(t->name) : CString();
}

CString CDatatypeConversion::GetTypeSizeText(int code) {
  const TypeInfo* t = FindType(code);
  return t ? CString(t->sizeText) : CString();
}

PDBDate DecodeDate(WORD v) {
  PDBDate d;
  d.year = static_cast<WORD>(1904 + (v >> 9));
  d.month = static_cast<WORD>((v >> 5) & 0x0F);
  d.day = static_cast<WORD>(v & 0x1F);
  return d;
}

WORD EncodeDate(const SYSTEMTIME& st) {
  return static_cast<WORD>((static_cast<int>(st.wYear) - 1904) * 512 + st.wMonth * 32 + st.wDay);
}

void TimestampToSystemTime(const PDBTimestamp& ts, SYSTEMTIME& st) {
  st = SYSTEMTIME();
  st.wYear = ts.year;
  st.wMonth = ts.month;
  st.wDay = ts.day;
  st.wHour = ts.hour;
  st.wMinute = ts.minute;
  st.wSecond = ts.second;
  st.wMilliseconds = static_cast<WORD>(ts.milliseconds);
}

void SystemTimeToTimestamp(const SYSTEMTIME& st, PDBTimestamp& ts) {
  ts.year = st.wYear;
  ts.month = st.wMonth;
  ts.day = st.wDay;
  ts.hour = st.wHour;
  ts.minute = st.wMinute;
  ts.second = st.wSecond;
  ts.milliseconds = st.wMilliseconds;
}

void SwapTimestamp(PDBTimestamp& ts) {
  for (WORD* w : {&ts.year, &ts.month, &ts.day, &ts.hour, &ts.minute, &ts.second}) {
    *w = static_cast<WORD>((*w >> 8) | (*w << 8));
  }
  DWORD m = ts.milliseconds;
  ts.milliseconds = (m >> 24) | ((m >> 8) & 0xFF00) | ((m << 8) & 0xFF0000) | (m << 24);
}

CString FormatDateTime(const SYSTEMTIME& st) {
  DATE d = 0;
  // An impossible date (month 0, 31 February) shows as the time of day 0.
  if (!SystemTimeToVariantTime(st, &d)) d = 0;
  return VariantDateToText(d);
}

CString FormatDate(const PDBDate& date) {
  SYSTEMTIME st;
  st.wYear = date.year;
  st.wMonth = date.month;
  st.wDay = date.day;
  return FormatDateTime(st);
}

CString CPDBDatabase::ApplyDecimalDigits(const CString& text) const {
  int p = text.Find(u'.');
  if (text.IsEmpty() || p < 0) return text;
  int d = DecimalDigits();
  int e = text.Find(u'e');
  CString mantissa = e < 0 ? text : text.Left(e);
  CString exponent = e < 0 ? CString() : text.Mid(e);
  if (d < 0 || mantissa.GetLength() < p + d + 1) return text;
  return (d == 0 ? mantissa.Left(p) : mantissa.Left(p + d + 1)) + exponent;
}

CString CPDBDatabase::GetFieldText(DWORD recordOffset, WORD field, int nMode) {
  Seek(GetFieldPosition(recordOffset, field), begin);
  switch (GetFieldType(field)) {
    case PDB_TEXT: {
      CString text = nMode == 0 ? ReadTextLimited(50) : ReadText();
      text.Replace(u"\n", nMode == 0 ? u"  " : u"\r\n");
      return text;
    }
    case PDB_DOUBLE: {
      double v = ReadDouble();
      return ApplyDecimalDigits(CString::Format(v < 9999999 ? "%f" : "%e", v));
    }
    case PDB_FLOAT: return ApplyDecimalDigits(CString::Format("%f", static_cast<double>(ReadFloat())));
    case PDB_LONG: return CString::Format("%ld", static_cast<long>(ReadLong()));
    case PDB_SMALLINT: return CString::Format("%d", static_cast<int>(static_cast<int16_t>(ReadWord())));
    case PDB_TIMESTAMP: {
      SYSTEMTIME st;
      ReadTimestamp(st);
      return FormatDateTime(st);
    }
    case PDB_TIME: {
      BYTE hm[2];
      ReadTime(hm);
      return CString::Format("%d:%d", hm[0], hm[1]);
    }
    case PDB_DATE: {
      PDBDate d;
      ReadDate(d);
      return FormatDate(d);
    }
    case PDB_CHAR:
    case PDB_BOOLEAN:
    case PDB_BYTE: {
      BYTE b = 0;
      ReadExact(&b, 1);
      if (GetFieldType(field) == PDB_BOOLEAN) return CString(b ? u"TRUE" : u"FALSE");
      if (GetFieldType(field) == PDB_CHAR) return CString::Format("%d", static_cast<int>(static_cast<int8_t>(b)));
      return CString::Format("%u", static_cast<unsigned>(b));
    }
    case PDB_NUMERIC: return ReadText();
    case PDB_ULONG: return CString::Format("%u", static_cast<unsigned>(static_cast<DWORD>(ReadLong())));
    case PDB_USHORT: return CString::Format("%u", static_cast<unsigned>(ReadWord()));
    default: return CString();
  }
}
