#pragma once

#include <cstddef>
#include <string>

namespace common {

// A-Z to a-z, every other byte as it is: the same in every locale.
std::string ascii_lower(std::string text);

// The byte length of the Unicode white-space character (the White_Space property: ASCII
// blanks and line breaks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) that starts at `pos` of UTF-8 `text`; 0 when none starts there.
std::size_t unicode_space_at(const std::string& text, std::size_t pos);

// `text` without the Unicode white space at both ends; bytes that are not UTF-8 are kept.
std::string trim_unicode_space(const std::string& text);

}  // namespace common
