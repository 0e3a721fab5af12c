/*
 * Checks a UTF-16 string class by comparing results with literal text, bytes and counts.
 * Conversions from and to UTF-8, Latin-1 and host names differ in what happens to input that
 * doesn't fit: one replaces it, one cuts it down, one keeps it reversible. Editing calls and
 * printf-style formatting are checked for return values and edge arguments.
 */
#include "platform/core/cstring.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(CStringTest, Utf8RoundTripKeepsEveryPlane) {
  const std::string samples[] = {"", "plain", "Grüße", "€ 5", "𝄞 clef", "tab\tand\nnewline"};
  for (const std::string& s : samples) EXPECT_EQ(CString::FromUtf8(s).ToUtf8(), s);
  EXPECT_EQ(CString::FromUtf8("𝄞").GetLength(), 2);  // a surrogate pair: two code units
}

TEST(CStringTest, BrokenUtf8BecomesReplacementCharacters) {
  // The literal is split because a hex escape takes each hex digit that follows: "\xffb" would be
  // one escape.
  EXPECT_EQ(CString::FromUtf8("a\xff"
                              "b"),
            CString(u"a\uFFFDb"));
  EXPECT_EQ(CString::FromUtf8("\xe2\x82"), CString(u"\uFFFD\uFFFD"));  // cut short
}

TEST(CStringTest, EightBitSchemeKeepsTheLowByte) {
  // U+20AC is cut to 0xAC, and reading that back gives U+00AC, so the euro sign is lost.
  CString euro(u"\u20AC\u00E9");
  EXPECT_EQ(euro.ToLatin1(), std::string("\xAC\xE9"));
  EXPECT_EQ(CString::FromLatin1("\xAC\xE9"), CString(u"\u00AC\u00E9"));
}

TEST(CStringTest, EditingOperations) {
  CString s(u"  a\r\nb\r\n  ");
  EXPECT_EQ(s.Remove(u'\r'), 2);
  EXPECT_EQ(CString(s).Trim(), CString(u"a\nb"));
  CString t(u"x\ny\n");
  // The result counts replacements, not the new length, even where the text grows.
  EXPECT_EQ(t.Replace(u"\n", u"  "), 2);
  EXPECT_EQ(t, CString(u"x  y  "));
  EXPECT_EQ(CString(u"abcdef").Mid(2, 10), CString(u"cdef"));
  EXPECT_EQ(CString(u"abc").Left(-1), CString());
  EXPECT_EQ(CString(u"abcabc").Find(u"ca"), 2);
  EXPECT_EQ(CString(u"abc").Find(u'z'), -1);
  EXPECT_EQ(CString(u"abc").Find(u'a', 9), -1);
  EXPECT_EQ(CString(u"Stock").CompareNoCase(u"sTOCK"), 0);
}

TEST(CStringTest, FormatUsesThePrintfForms) {
  EXPECT_EQ(CString::Format("%f", 1.5), CString(u"1.500000"));
  EXPECT_EQ(CString::Format("%e", 12345678.0), CString(u"1.234568e+07"));
  EXPECT_EQ(CString::Format("%d:%d", 9, 5), CString(u"9:5"));
  std::string longText(1000, 'x');
  EXPECT_EQ(CString::Format("%s", longText.c_str()).GetLength(), 1000);
}

// Host names are bytes. Read with FromHostName, every byte string comes back
// whole from ToHostName; bytes that are not UTF-8 become U+DC00 + byte.
TEST(CStringTest, HostNamesRoundTripByteForByte) {
  struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"plain.pdb", u"plain.pdb"},
      {"caf\xc3\xa9", u"caf\u00e9"},
      {"caf\xe9", u"caf\xDCE9"},
      {"\xff\xfe", u"\xDCFF\xDCFE"},
      {"\xed\xb2\x80", u"\xDCED\xDCB2\xDC80"},  // U+DC80 encoded: not UTF-8, so kept as bytes
      {"\xc0\xaf", u"\xDCC0\xDCAF"},            // an overlong "/"
      {"\xe2\x82", u"\xDCE2\xDC82"},            // cut short
      {"\xf0\x9f\x98\x80!", u"\U0001F600!"},
  };
  for (const auto& c : cases) {
    CString name = CString::FromHostName(c.bytes);
    EXPECT_EQ(name.str(), c.units) << c.bytes;
    EXPECT_EQ(name.ToHostName(), c.bytes);
    // A byte below 0x80 is valid UTF-8 by itself, so escapes span U+DC80 to U+DCFF. U+1F600 is the
    // pair D83D DE00, and DE00 lies above that range.
    const bool escaped =
        std::any_of(name.str().begin(), name.str().end(), [](char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; });
    EXPECT_EQ(CString::FromUtf8Exact(c.bytes).has_value(), !escaped) << c.bytes;
  }
  // Text that never was a host name keeps its one way out.
  EXPECT_EQ(CString(u"a\xD800z").ToHostName(), "a\xef\xbf\xbdz");
  // ToHostName would turn U+DCE9 back into byte 0xE9; ToUtf8 writes U+FFFD instead.
  EXPECT_EQ(CString(u"caf\xDCE9").ToUtf8(), "caf\xef\xbf\xbd");
  EXPECT_EQ(CString::FromUtf8("caf\xe9").str(), u"caf\uFFFD");
}
