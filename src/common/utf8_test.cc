/*
 * Checks the UTF-8 functions against each other as well as against fixed results. The first test
 * sends each row through valid_utf8, is_utf8 and a round trip of code_points and append_utf8; the
 * second looks at single characters and at values that cannot be encoded.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string fffd(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kFffd;
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string valid;  // with each maximal subpart replaced
};

TEST(Utf8, InvalidPartsBecomeOneReplacementEachMaximalSubpart) {
  // The count of U+FFFD follows from where decoding stops. In E0 80 80 the second byte is below
  // A0, so E0 stands alone and each 80 is a stray: three. In F1 80 80 E1 80 C2 each lead keeps the
  // continuation bytes after it: also three.
  const Case cases[] = {
      {"ascii, NUL included", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"each length and its bounds",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF"},
      {"overlong forms", "\xC0\x80|\xC1\xBF|\xE0\x80\x80|\xE0\x9F\xBF|\xF0\x8F\xBF\xBF",
       fffd(2) + "|" + fffd(2) + "|" + fffd(3) + "|" + fffd(3) + "|" + fffd(4)},
      {"surrogates", "\xED\xA0\x80|\xED\xBF\xBF", fffd(3) + "|" + fffd(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80|\xF5\x80\x80\x80|\xF7\xBF\xBF\xBF|\xFF",
       fffd(4) + "|" + fffd(4) + "|" + fffd(4) + "|" + fffd(1)},
      {"cut short at the end", "a\xE4\xB8", "a" + kFffd},
      {"cut short by another character",
       "\xF0\x9F\x98"
       "a\xE4\xB8\xE4\xB8\xAD",
       kFffd + "a" + kFffd + "\xE4\xB8\xAD"},
      {"stray continuation bytes",
       "\x80\xBF"
       "a",
       fffd(2) + "a"},
      // Unicode's own example of the substitution.
      {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + fffd(3) + "b" + kFffd + "c" + fffd(2) + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::valid_utf8(c.bytes), c.valid);
    // A text is valid exactly when the replacement changed nothing.
    EXPECT_EQ(common::is_utf8(c.bytes), c.valid == c.bytes);
    EXPECT_TRUE(common::is_utf8(c.valid));
    // valid_utf8 copies valid bytes while this path encodes them again, so equal results show that
    // the encoder restores the original form.
    std::string encoded;
    for (char32_t p : common::code_points(c.bytes)) common::append_utf8(encoded, p);
    EXPECT_EQ(encoded, c.valid);
  }
}

TEST(Utf8, DecodesCodePointsAndEncodesThemBack) {
  const std::string text = "a\u00E9\u4E2D\U0001F600\U0010FFFF";
  EXPECT_EQ(common::code_points(text), U"a\u00E9\u4E2D\U0001F600\U0010FFFF");
  // "a" takes byte 0 and U+00E9 bytes 1 and 2, so U+4E2D starts at byte 3.
  const common::Utf8Char c = common::decode_utf8(text, 3);
  EXPECT_EQ(c.point, U'\u4E2D');
  EXPECT_EQ(c.size, 3u);
  EXPECT_TRUE(c.valid);
  // Values that have no UTF-8 form.
  for (char32_t p :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    common::append_utf8(out, p);
    EXPECT_EQ(out, kFffd) << std::hex << p;
  }
}

}  // namespace
