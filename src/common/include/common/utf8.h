#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Strict UTF-8: a character is the shortest form of a code point up to U+10FFFF that is not a
// surrogate. Every other byte sequence (an overlong form, a surrogate, a value above U+10FFFF, a
// sequence cut short, a stray continuation byte) is invalid and reads as U+FFFD, once for each
// maximal subpart: the longest run of bytes that starts a valid sequence, or else one byte. This
// is the substitution Unicode recommends and browsers and Qt make, so a broken text shows the
// same number of U+FFFD here as there.
constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Utf8Char {
  char32_t point = kReplacementCharacter;  // the code point; U+FFFD when not valid
  std::size_t size = 0;                    // bytes taken: at least 1
  bool valid = false;
};

// The character that starts at byte `pos` of `text`; pos < text.size().
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// Every character of `text` in order, U+FFFD for each invalid part.
std::u32string code_points(std::string_view text);

// Whether all of `text` is valid UTF-8.
bool is_utf8(std::string_view text);

// `text` with each invalid part replaced by U+FFFD (EF BF BD); valid text comes back unchanged.
std::string valid_utf8(std::string_view text);

// Appends the UTF-8 form of `point`; a surrogate or a value above U+10FFFF, which have none,
// appends U+FFFD.
void append_utf8(std::string& out, char32_t point);

}  // namespace common
