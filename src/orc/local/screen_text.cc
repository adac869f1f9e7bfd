#include "local/screen_text.h"

#include <cstddef>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/utf8.h"

namespace orc {
namespace {

bool ideograph(char32_t p) {
  return (p >= 0x3400 && p <= 0x4DBF) || (p >= 0x4E00 && p <= 0x9FFF) ||
         (p >= 0xF900 && p <= 0xFAFF);
}

// Chinese text and its marks: CJK punctuation, ideographs and the full-width forms.
bool cjk(char32_t p) { return (p >= 0x3000 && p <= 0x9FFF) || (p >= 0xFF00 && p <= 0xFFEF); }

// CJK punctuation and the full-width forms.
bool cjk_mark(char32_t p) { return (p >= 0x3000 && p <= 0x303F) || (p >= 0xFF00 && p <= 0xFFEF); }

bool ascii_alnum(char32_t p) {
  return (p >= '0' && p <= '9') || (p >= 'a' && p <= 'z') || (p >= 'A' && p <= 'Z');
}

bool blank(char32_t p) { return p == ' ' || p == '\t'; }

// The full-width form that Chinese text uses for an ASCII mark; 0 for none.
char32_t full_width(char32_t p) {
  switch (p) {
    case ',':
      return U'，';
    case ':':
      return U'：';
    case ';':
      return U'；';
    case '?':
      return U'？';
    case '!':
      return U'！';
    case '(':
      return U'（';
    case ')':
      return U'）';
    case '.':
      return U'。';
    default:
      return 0;
  }
}

char32_t ascii_form(char32_t p) {
  switch (p) {
    case U'，':
      return ',';
    case U'：':
      return ':';
    case U'；':
      return ';';
    default:
      return 0;
  }
}

// The first character at or after `i` that is not blank; 0 at the end.
char32_t next_shown(const std::vector<char32_t>& s, std::size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i < s.size() ? s[i] : 0;
}

// The recogniser often reads a Chinese mark as its ASCII look-alike and, in Latin text, the
// other way round. Chinese text writes its marks full width, also after a Latin word: a mark
// next to a Chinese character takes the full-width form (a full stop only after one), and so
// does the bracket that closes a full-width one. A full-width comma, colon or semicolon between
// Latin words is ASCII.
std::vector<char32_t> mend_marks(const std::vector<char32_t>& in) {
  std::vector<char32_t> out;
  out.reserve(in.size());
  char32_t before = 0;  // the last character shown, blanks aside
  bool open_full_width = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t p = in[i];
    const char32_t after = next_shown(in, i + 1);
    if (const char32_t wide = full_width(p)) {
      const bool after_chinese = ideograph(before);
      bool mend = false;
      if (p == '(') {
        mend = after_chinese || ideograph(after);
      } else if (p == ')') {
        mend = after_chinese || open_full_width;
      } else if (p == '.') {
        // Not a decimal point, a file name, an abbreviation or an ellipsis.
        mend = after_chinese && !ascii_alnum(after) && after != '.';
      } else {
        // Ends a Chinese phrase, or leads into one.
        mend = (after_chinese && !ascii_alnum(after)) || ideograph(after);
      }
      if (mend) p = wide;
    } else if (const char32_t narrow = ascii_form(p)) {
      if (ascii_alnum(before) && ascii_alnum(after)) {
        out.push_back(narrow);
        if (narrow != ':') out.push_back(' ');
        before = narrow;
        continue;
      }
    }
    if (p == U'（') open_full_width = true;
    if (p == U'）' || p == ')') open_full_width = false;
    out.push_back(p);
    if (!blank(p)) before = p;
  }
  return out;
}

}  // namespace

bool has_chinese_character(const std::string& text) {
  for (char32_t p : common::code_points(text)) {
    if (ideograph(p)) return true;
  }
  return false;
}

std::string tidy_line(const std::string& line) {
  std::vector<char32_t> points;
  for (char32_t p : common::code_points(line)) {
    if (p != '\n' && p != '\r') points.push_back(p);
  }
  points = mend_marks(points);
  // Blanks between two Chinese characters, or beside a Chinese mark, are the recogniser's, not
  // the text's: Chinese sets no space there.
  std::vector<char32_t> out;
  out.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t before = out.empty() ? 0 : out.back();
    const char32_t after = next_shown(points, i);
    if (blank(points[i]) && ((cjk(before) && cjk(after)) || cjk_mark(before) || cjk_mark(after))) {
      continue;
    }
    out.push_back(points[i]);
  }
  std::string text;
  for (char32_t p : out) common::append_utf8(text, p);
  return std::string(common::trim(text, blank));
}

}  // namespace orc
