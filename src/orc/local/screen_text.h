#pragma once

#include <string>

namespace orc {

// One recognised line made fit for display: line breaks and surrounding blanks removed, the
// blanks the recogniser puts between Chinese characters taken out (they are not in the text),
// and punctuation in the form its neighbours write it: full width in Chinese text, ASCII between
// Latin words. Valid UTF-8 whatever `line` holds: each invalid part becomes one U+FFFD
// (common/utf8.h), which is no blank, no mark and no Chinese.
std::string tidy_line(const std::string& line);

// Whether `text` (UTF-8) holds a Chinese character (a CJK ideograph; marks do not count).
bool has_chinese_character(const std::string& text);

}  // namespace orc
