/*
 * Pins how recognised lines become display text, through tables of input lines and the exact text
 * expected. The joining tables cover where a line breaks, where a blank is put in and what is
 * trimmed, with lengths chosen on both sides of the limit of 3 extra code points. The last table
 * runs the same lines through both layouts, so a change to the joining rule has to be reflected
 * there too.
 */
#include "line_joining.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orc {
namespace {

// Repeats the whole string, not a byte, so a Chinese character given n times makes n code points
// although it takes three bytes each time.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row: the lines go in as recognised, and `expected` is compared byte for byte. `name` only
// labels a failure.
struct JoinCase {
  const char* name;
  std::vector<std::string> lines;
  std::string expected;
};

TEST(JoinLines, Table) {
  // The lengths drive this case: 18 and 18 run on, and so does the third line with 7, being
  // shorter. Its closing mark then breaks before the heading of 4, and the tail breaks because 18
  // is more than 4 + 3.
  const std::string para1 = repeat("甲", 18), para2 = repeat("乙", 18);
  const std::string para3 = repeat("丙", 6) + "。", heading = repeat("丁", 4);
  const std::string tail = repeat("戊", 18);
  // In the first row, 5 is within 3 + 3, so "defgh" joins with a blank, as does "ij."; the full
  // stop forces a break before "klm", and 8 exceeds 3 + 3, so the last line breaks as well. In
  // "empty line keeps the length", 8 is compared with the earlier 8; had the empty line reset the
  // length to 0, the row would break.
  const std::vector<JoinCase> cases = {
      {"3,5,3(.),3,8", {"abc", "defgh", "ij.", "klm", "nopqrstu"}, "abc defgh ij.\nklm\nnopqrstu"},
      {"chinese paragraph, heading, line",
       {para1, para2, para3, heading, tail},
       para1 + para2 + para3 + "\n" + heading + "\n" + tail},
      {"10,13 joined, 17 breaks",
       {repeat("a", 10), repeat("b", 13), repeat("c", 17)},
       repeat("a", 10) + " " + repeat("b", 13) + "\n" + repeat("c", 17)},
      {"exactly +3 joins", {"abcd", "efghijk"}, "abcd efghijk"},
      {"+4 breaks", {"abcd", "efghijkl"}, "abcd\nefghijkl"},
      {"first line of 3 has no break", {"abc"}, "abc"},
      {"full stop closes", {"a.", "b"}, "a.\nb"},
      {"colon closes", {"a:", "b"}, "a:\nb"},
      {"ideographic full stop closes", {"甲。", "乙"}, "甲。\n乙"},
      {"full-width colon does not close", {"甲：", "乙"}, "甲：乙"},
      {"exclamation does not close", {"a!", "b"}, "a!b"},
      {"question does not close", {"a?", "b"}, "a?b"},
      {"mark before a blank does not close", {"ab. ", "cd"}, "ab. cd"},
      {"mark inside a line does not close", {"a.b", "c"}, "a.b c"},
      {"code points, not bytes: 2 then 4", {"ab", "你好世界"}, "ab你好世界"},
      {"code points, not bytes: 4 then 7",
       {"你好世界", "一二三四五六七"},
       "你好世界一二三四五六七"},
      {"only the line before counts", {"a", "bcd", "efghij", "k"}, "a bcd efghij k"},
      {"U+3000 and U+00A0 trimmed at the ends", {"\u3000\u00A0ab", "cd\u00A0\u3000"}, "ab cd"},
      {"other white space trimmed, inner kept",
       {" \t\u2003\u205F\u0085x y\u1680\u2028\u2029\r\n"},
       "x y"},
      {"white space counts in the length",
       {"ab", "\u3000\u3000\u3000\u3000ab"},
       "ab\n\u3000\u3000\u3000\u3000ab"},
      {"only white space", {"\u3000 \u00A0"}, ""},
      {"no lines", {}, ""},
      {"empty line is skipped", {"ab.", "", "cd"}, "ab.\ncd"},
      {"empty line keeps the length", {"abcdefgh", "", "ijklmnop"}, "abcdefgh ijklmnop"},
      // Each invalid part shows, and counts, as one U+FFFD: three cut-short characters are 3
      // code points, not the 9 bytes that would break the line.
      {"invalid bytes show as U+FFFD", {"a\xFF", "b\xED\xA0\x80"}, "a\uFFFDb\uFFFD\uFFFD\uFFFD"},
      {"a cut-short character counts once",
       {"a", "\xF0\x9F\x98\xF0\x9F\x98\xF0\x9F\x98"},
       "a\uFFFD\uFFFD\uFFFD"},
  };
  // The expectation does not stop the test, so one run reports every row that differs.
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_lines(c.lines), c.expected);
  }
}

// Where two lines run on, Latin words get one blank between them and Chinese text none: only a
// Latin letter or digit on both sides of the join takes the blank.
TEST(JoinLines, BlankOnlyBetweenLatinWords) {
  // Most rows stay within the length limit so that only the characters at the join decide. The
  // last is the exception: 8 is more than 2 + 3, so the break wins over the blank that two Latin
  // letters would get.
  const std::vector<JoinCase> cases = {
      {"latin, latin", {"the recognised", "words here"}, "the recognised words here"},
      {"latin, digit", {"chapter", "12 begins"}, "chapter 12 begins"},
      {"digit, latin", {"on page 3", "of the"}, "on page 3 of the"},
      {"accented latin", {"déjà", "été"}, "déjà été"},
      {"chinese, latin", {"请使用", "Kesto"}, "请使用Kesto"},
      {"latin, chinese", {"Kesto", "截图识别"}, "Kesto截图识别"},
      {"chinese, chinese", {"识别所选", "区域的文字"}, "识别所选区域的文字"},
      {"chinese, digit", {"第", "3章"}, "第3章"},
      {"full stop breaks the line, no blank", {"end.", "next"}, "end.\nnext"},
      {"ideographic full stop breaks the line", {"结束。", "next"}, "结束。\nnext"},
      {"comma before the join", {"one,", "two"}, "one,two"},
      {"hyphen before the join", {"recog-", "nised"}, "recog-nised"},
      {"blank already there", {"one ", "two"}, "one two"},
      {"longer line still breaks", {"ab", "cdefghij"}, "ab\ncdefghij"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_lines(c.lines), c.expected);
  }
}

// The same input with both results side by side: `paragraphs` for the joined text, `lines_layout`
// for one output line per recognised line.
struct LayOutCase {
  const char* name;
  std::vector<std::string> lines;
  std::string paragraphs;
  std::string lines_layout;
};

// Both layouts of the same recognised lines; kParagraphs must stay join_lines exactly.
TEST(LayOut, Table) {
  const std::string markup = "<div class=\"note\">Hello <b>world</b></div>";
  const std::string code = "if (a < b && c > d) { x = 1; }";
  const std::vector<LayOutCase> cases = {
      {"markup and code kept as they are", {markup, code}, markup + code, markup + "\n" + code},
      {"short lines", {"abc", "defgh", "ij.", "klm"}, "abc defgh ij.\nklm", "abc\ndefgh\nij.\nklm"},
      {"each line trimmed of unicode white space",
       {"\u3000 ab\u00A0", "\tcd \u2003"},
       "ab\u00A0\tcd",
       "ab\ncd"},
      {"inner white space kept", {" a  b ", "c\u3000d"}, "a  b c\u3000d", "a  b\nc\u3000d"},
      {"empty and blank lines left out",
       {"", "ab", "\u3000 ", "", "cd", " "},
       "ab\u3000 cd",
       "ab\ncd"},
      {"single line", {"  只有一行。 "}, "只有一行。", "只有一行。"},
      {"only white space", {" ", "\u3000"}, "", ""},
      {"invalid bytes show as U+FFFD", {" a\xC0 ", "\xF5"}, "a\uFFFD \uFFFD", "a\uFFFD\n\uFFFD"},
      {"no lines", {}, "", ""},
  };
  for (const LayOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lay_out(c.lines, Layout::kParagraphs), c.paragraphs);
    // Checked beside the literal text, so the two functions cannot drift apart unnoticed on these
    // rows.
    EXPECT_EQ(lay_out(c.lines, Layout::kParagraphs), join_lines(c.lines));
    EXPECT_EQ(lay_out(c.lines, Layout::kLines), c.lines_layout);
  }
}

}  // namespace
}  // namespace orc
