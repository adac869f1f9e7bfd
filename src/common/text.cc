/*
 * Folds ASCII case, recognises white space and trims text, all without consulting the locale. trim
 * walks the text with decode_utf8 and asks the predicate about each valid character.
 */
#include "common/text.h"

#include "common/utf8.h"

namespace common {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_unicode_space(char32_t point) {
  return point == ' ' || (point >= 0x09 && point <= 0x0D) || point == 0x85 || point == 0xA0 ||
         point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 ||
         point == 0x2029 || point == 0x202F || point == 0x205F || point == 0x3000;
}

std::string_view trim(std::string_view text, bool (*drop)(char32_t), TrimEnds ends) {
  // One pass forwards: UTF-8 cannot be decoded backwards without guessing where a character
  // starts.
  std::size_t begin = std::string_view::npos;
  // Moves past every kept character, so inner ones that match survive: "..a.b.." with dots dropped
  // ends with begin 2 and end 5, which is "a.b".
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid || !drop(c.point)) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + c.size;
    }
    pos += c.size;
  }
  if (begin == std::string_view::npos) return text.substr(0, 0);
  if (ends == TrimEnds::kBack) begin = 0;
  return text.substr(begin, end - begin);
}

}  // namespace common
