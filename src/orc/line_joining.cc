#include "line_joining.h"

#include <cstddef>
#include <string>

#include "common/text.h"
#include "common/utf8.h"

namespace orc {
namespace {

bool is_closing_mark(char32_t c) { return c == U'.' || c == U':' || c == U'\u3002'; }

}  // namespace

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  std::size_t last_num = 0;
  bool last_end = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::u32string points = common::code_points(line);
    if (last_end || points.size() > last_num + 3) text += '\n';
    text += common::valid_utf8(line);
    last_end = is_closing_mark(points.back());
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
