#pragma once

#include <string>
#include <string_view>

namespace common {

// A-Z to a-z, every other byte as it is: the same in every locale.
std::string ascii_lower(std::string text);

// Whether `point` has Unicode's White_Space property: ASCII blanks and line breaks, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t point);

// Which ends of a text trim() takes characters from.
enum class TrimEnds { kBoth, kBack };

// `text` without the characters at its ends that `drop` says yes to, read as strict UTF-8
// (common/utf8.h); an invalid part is never dropped, so it stops the trim. The rest is returned
// byte for byte as it stands in `text`, invalid parts included: a credential or a header value
// is trimmed, never re-encoded.
std::string_view trim(std::string_view text, bool (*drop)(char32_t) = is_unicode_space,
                      TrimEnds ends = TrimEnds::kBoth);

}  // namespace common
