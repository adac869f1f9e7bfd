// How a code's content is shown, and the order codes are read in.
#include <gtest/gtest.h>

#include "codes/code_placing.h"
#include "codes/code_text.h"

namespace orc {
namespace {

struct Shown {
  const char* name;
  // A std::string rather than a C string, so that the nul case, built with its length of 11, keeps
  // the bytes after the nul.
  std::string content;
  std::string shown;
};

TEST(CodeText, ShowsContentExactlyWithControlsEscaped) {
  const Shown cases[] = {
      {"link", "https://example.com/a?b=1&c=%20", "https://example.com/a?b=1&c=%20"},
      {"blanks inside and around stay", "  two  spaces \t", "  two  spaces \t"},
      {"Chinese", "微信支付 ¥12.50", "微信支付 ¥12.50"},
      {"bell, escape, nul",
       std::string("a\x07"
                   "b\x1b[31mc\0d",
                   11),
       "a\\x07b\\x1B[31mc\\x00d"},
      {"line breaks become LF", "a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"DEL and a C1 control", "x\x7fy\xc2\x85z", "x\\x7Fy\\x85z"},
      {"a right-to-left override cannot disguise a link", "https://a.cn/\xe2\x80\xaegpj.exe",
       "https://a.cn/\\u202Egpj.exe"},
      {"invalid UTF-8 shows as U+FFFD",
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
  };
  // EXPECT rather than ASSERT: a failing case prints its name and the remaining ones still run.
  for (const Shown& c : cases) EXPECT_EQ(shown_code_text(c.content), c.shown) << c.name;
}

TEST(CodeText, ShowsBytesAsPrintableAsciiAndEscapes) {
  // The length of 13 carries the nul through. CR LF gives one LF, and the CR in the last place,
  // with no byte after it to look at, gives one too. 0xFF is escaped here, where shown_code_text
  // would show U+FFFD.
  EXPECT_EQ(shown_code_bytes(std::string("PK\x03\x04\r\n\t\x00\xff ok\r", 13)),
            "PK\\x03\\x04\n\t\\x00\\xFF ok\n");
}

// A square code; sorting looks only at its area, and with_codes only at its text.
Code at(const char* text, int left, int top, int size) {
  return {"QRCode", text, {left, top, left + size, top + size}};
}

TEST(CodeText, ReadingOrderIsRowsFromTheTopEachFromTheLeft) {
  // The right code of the first row sits a little higher than the left one.
  std::vector<Code> codes = {at("row 2", 10, 300, 100), at("right", 400, 10, 100),
                             at("left", 10, 40, 100), at("low barcode", 200, 90, 30)};
  // By top edge the order is right, left, low barcode, row 2. "right" opens a row ending at 110;
  // "left" overlaps it by 70 of its 100 and extends it to 140; "low barcode" (90 to 120) lies
  // wholly inside. "row 2" starts at 300, below that, so it opens a new row. Left edges 10, 200
  // and 400 then order the first row.
  sort_in_reading_order(codes);
  std::vector<std::string> order;
  for (const Code& code : codes) order.push_back(code.text);
  EXPECT_EQ(order, (std::vector<std::string>{"left", "low barcode", "right", "row 2"}));
}

TEST(CodePlacing, CodesComeFirstEachOnItsLine) {
  using Outcome = Recognition::Outcome;
  // The second content has a line break of its own, which is kept as it is.
  const std::vector<Code> codes = {at("one", 0, 0, 10), at("two\nlines", 20, 0, 10)};
  struct Case {
    const char* name;
    Recognition recognition;
    Outcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"text after the codes", Recognition::recognised("正文"), Outcome::kText,
       "one\ntwo\nlines\n正文"},
      {"empty text", Recognition::recognised(""), Outcome::kText, "one\ntwo\nlines"},
      {"no text found gives way to the codes",
       Recognition::failure(Outcome::kNoText, "本地识别：所选区域中未找到文字"), Outcome::kText,
       "one\ntwo\nlines"},
      {"a failure keeps its outcome and message",
       Recognition::service_error(ServiceErrorCode::of_number(110), "unknown"),
       Outcome::kServiceError, std::string("one\ntwo\nlines\n") + kErrorMessage},
      {"cancelled shows nothing", Recognition::cancelled(), Outcome::kCancelled, ""},
  };
  for (const Case& c : cases) {
    const Recognition r = with_codes(codes, c.recognition);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
  // Without codes the recognition comes back untouched, so kNoText is not turned into kText as it
  // is above.
  const Recognition alone = with_codes({}, Recognition::failure(Outcome::kNoText, "未找到文字"));
  EXPECT_EQ(alone.outcome, Outcome::kNoText);
}

}  // namespace
}  // namespace orc
