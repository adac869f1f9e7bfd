#include "line_joining.h"

#include <cstddef>
#include <string>

#include "common/text.h"
#include "common/utf8.h"

namespace orc {
namespace {

bool is_closing_mark(char32_t c) { return c == U'.' || c == U':' || c == U'\u3002'; }

// Letters of the Latin script (ASCII, Latin-1, Extended-A/B and Additional, the multiplication
// and division signs aside) and ASCII digits: words written in them need a blank where a line
// break parted them, which Chinese text does not.
bool is_latin_letter_or_digit(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
    return true;
  }
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return (c >= 0x100 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
}

}  // namespace

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  std::size_t last_num = 0;
  bool last_end = false;
  char32_t last_point = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::u32string points = common::code_points(line);
    if (last_end || points.size() > last_num + 3) {
      text += '\n';
    } else if (is_latin_letter_or_digit(last_point) && is_latin_letter_or_digit(points.front())) {
      text += ' ';
    }
    text += common::valid_utf8(line);
    last_end = is_closing_mark(points.back());
    last_point = points.back();
    last_num = points.size();
  }
  return std::string(common::trim(text));
}

std::string lay_out(const std::vector<std::string>& lines, Layout layout) {
  if (layout == Layout::kParagraphs) return join_lines(lines);
  std::string text;
  for (const std::string& line : lines) {
    const std::string trimmed = common::valid_utf8(common::trim(line));
    if (trimmed.empty()) continue;
    if (!text.empty()) text += '\n';
    text += trimmed;
  }
  return text;
}

}  // namespace orc
