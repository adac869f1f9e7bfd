#pragma once

#include <string>

namespace zorv {

// Removes leading and trailing white space: ASCII and the Unicode space characters, so a
// credential pasted with a no-break space or an ideographic space still works.
std::string trimSpace(const std::string& text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(const std::string& bytes);

std::string asciiLower(std::string text);
std::string asciiUpper(std::string text);

}  // namespace zorv
