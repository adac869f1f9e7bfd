#include "common/text.h"

namespace common {
namespace {

// Start of the last character of text[0, end): steps back over continuation bytes.
std::size_t last_char_start(const std::string& text, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::size_t unicode_space_at(const std::string& text, std::size_t pos) {
  const auto b = [&](std::size_t k) -> unsigned char {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
  };
  const unsigned char c = b(pos);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(pos + 1) == 0x85 || b(pos + 1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && b(pos + 1) == 0x9A && b(pos + 2) == 0x80) return 3;    // U+1680
  if (c == 0xE2 && b(pos + 1) == 0x80) {
    const unsigned char t = b(pos + 2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
  }
  if (c == 0xE2 && b(pos + 1) == 0x81 && b(pos + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(pos + 1) == 0x80 && b(pos + 2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string trim_unicode_space(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = unicode_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_char_start(text, end);
    if (start < begin || unicode_space_at(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace common
