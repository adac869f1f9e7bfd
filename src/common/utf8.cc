/*
 * Decodes and encodes UTF-8 one character at a time. The walks over a whole text rest on
 * decode_utf8 and advance by the size it reports, which is at least 1 even for invalid bytes, so
 * they always end. They differ in how they treat an invalid part: code_points stores U+FFFD,
 * is_utf8 stops there, and valid_utf8 writes the replacement through append_utf8.
 */
#include "common/utf8.h"

namespace common {

Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  // Unsigned, because where char is signed the bytes from 0x80 up would compare as negative.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t size;
  char32_t point;
  // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and values above
  // U+10FFFF (F4); C0, C1 and F5..FF start nothing.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k < size; ++k) {
    // The bytes so far started a valid sequence: together they are one maximal subpart.
    if (pos + k >= text.size()) return {kReplacementCharacter, k, false};
    const unsigned char c = byte(pos + k);
    // The byte that does not fit is left out of the size, so the next call reads it afresh: F0 9F
    // 98 61 gives one U+FFFD of size 3, then "a".
    if (c < lo || c > hi) return {kReplacementCharacter, k, false};
    // Only the second byte has a narrowed range; later ones take any continuation byte.
    lo = 0x80;
    hi = 0xBF;
    // Six bits per byte: E4 B8 AD starts as 0x4, becomes 0x138, then 0x4E2D.
    point = (point << 6) | (c & 0x3F);
  }
  return {point, size, true};
}

std::u32string code_points(std::string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    points.push_back(c.point);
    pos += c.size;
  }
  return points;
}

bool is_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid) return false;
    pos += c.size;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  // Enough for valid text; a lone bad byte grows to three, so broken text may need more.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid) {
      out.append(text.substr(pos, c.size));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    pos += c.size;
  }
  return out;
}

void append_utf8(std::string& out, char32_t point) {
  if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) point = kReplacementCharacter;
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace common
