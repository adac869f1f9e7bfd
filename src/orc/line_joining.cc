#include "line_joining.h"

#include <cstddef>

#include "common/text.h"

namespace orc {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes the code point at `pos` and moves `pos` past it. A malformed sequence counts as one
// code point per byte, so a broken line still has a length.
char32_t next_code_point(const std::string& s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  std::size_t extra;
  char32_t cp;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return kInvalid;
  }
  if (pos + extra >= s.size()) {
    ++pos;
    return kInvalid;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return kInvalid;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++pos;
    return kInvalid;
  }
  pos += extra + 1;
  return cp;
}

bool is_closing_mark(char32_t c) { return c == U'.' || c == U':' || c == U'\u3002'; }

}  // namespace

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  std::size_t last_num = 0;
  bool last_end = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    std::size_t n = 0;
    char32_t last = 0;
    for (std::size_t pos = 0; pos < line.size(); ++n) last = next_code_point(line, pos);
    if (last_end || n > last_num + 3) text += '\n';
    text += line;
    last_end = is_closing_mark(last);
    last_num = n;
  }
  return common::trim_unicode_space(text);
}

std::string lay_out(const std::vector<std::string>& lines, Layout layout) {
  if (layout == Layout::kParagraphs) return join_lines(lines);
  std::string text;
  for (const std::string& line : lines) {
    const std::string trimmed = common::trim_unicode_space(line);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += '\n';
    text += trimmed;
  }
  return text;
}

}  // namespace orc
