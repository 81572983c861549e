// The decoder that saves and decrypted texts go through: well-formed text passes untouched,
// each maximal ill-formed subpart becomes one U+FFFD, as .NET decodes.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace {

TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string sanitized;
    std::u16string units;
  };
  const Case cases[] = {
      {"", "", u""},
      {"a\xea\xb2\x8c\xf0\x9f\x90\xa0", "a\xea\xb2\x8c\xf0\x9f\x90\xa0", u"a\uac8c\U0001f420"},
      // The Unicode standard's own example: a truncated four-byte form is one replacement,
      // lone continuation bytes are one each.
      {"a\xf1\x80\x80\xe1\x80\xc2" "b\x80" "c\x80\xbf" "d",
       "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd\xef\xbf\xbd" "d",
       u"a\ufffd\ufffd\ufffdb\ufffdc\ufffd\ufffdd"},
      // Overlong forms, surrogates and code points above U+10FFFF are refused byte by byte.
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", u"\ufffd\ufffd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", u"\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", u"\ufffd\ufffd\ufffd\ufffd"},
      {std::string("x\0y", 3), std::string("x\0y", 3), std::u16string(u"x\0y", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::IsValid(c.bytes), c.bytes == c.sanitized) << c.sanitized;
    EXPECT_EQ(utf8::Sanitize(c.bytes), c.sanitized);
    EXPECT_EQ(utf8::ToUtf16(c.bytes), c.units) << c.sanitized;
  }
}

TEST(Utf8, AppendsEveryLengthOfEncoding) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00e9', U'\uac8c', U'\U0001f420', U'\U0010ffff'}) utf8::Append(out, cp);
  EXPECT_EQ(out, "A\xc3\xa9\xea\xb2\x8c\xf0\x9f\x90\xa0\xf4\x8f\xbf\xbf");
}

}  // namespace
