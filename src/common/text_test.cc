#include "common/text.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const TrimCase cases[] = {
      {"ascii blanks and line breaks", " \t\r\n\v\fab c\r\n", "ab c"},
      {"no-break and ideographic spaces", "\u3000\u00A0ab\u00A0\u3000", "ab"},
      {"the general punctuation spaces", "\u2003\u200A\u2028ab\u202F\u205F\u1680\u0085", "ab"},
      {"inner white space kept", "a\u3000 b", "a\u3000 b"},
      {"only white space", "\u3000 \u00A0", ""},
      // Not White_Space: the information separators and the zero-width space stay.
      {"separators are not white space",
       "\x1c"
       "ab\x1f",
       "\x1c"
       "ab\x1f"},
      {"zero-width space is not white space", "\u200Bab", "\u200Bab"},
      {"a broken sequence at the end is kept", "ab \xE3\x80", "ab \xE3\x80"},
      {"a lone continuation byte is kept", "\x80 ab", "\x80 ab"},
      // An overlong form of a blank is no blank.
      {"overlong blank is kept",
       "\xC0\xA0"
       "ab\xE0\x80\xA0",
       "\xC0\xA0"
       "ab\xE0\x80\xA0"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::trim(c.text), c.trimmed);
  }
}

bool dot(char32_t p) { return p == '.'; }

TEST(Trim, TakesWhatItIsToldFromTheEndsItIsTold) {
  const std::string text = "..a.b..";
  EXPECT_EQ(common::trim(text, dot), "a.b");
  EXPECT_EQ(common::trim(text, dot, common::TrimEnds::kBack), "..a.b");
  EXPECT_EQ(common::trim("...", dot, common::TrimEnds::kBack), "");
  // What remains is the caller's own bytes, not a copy.
  EXPECT_EQ(common::trim(text, dot).data(), text.data() + 2);
}

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(common::ascii_lower("APP_Id-9"), "app_id-9");
  // Bytes of other characters are never touched, whatever the locale says of them.
  EXPECT_EQ(common::ascii_lower("\xC3\x84\xC4\xB0Z"), "\xC3\x84\xC4\xB0z");
}

}  // namespace
