#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

std::string asciiUpper(std::string text);

// A text of decimal digits only, as a number; nullopt for anything else (signs, blanks, an
// empty text) and for a number past the largest std::int64_t.
std::optional<std::int64_t> parseDigits(std::string_view digits);

// `text` with every occurrence of each secret, as it is and form-encoded, replaced by "***".
// Values shorter than four bytes are left alone: masking them would garble the text and hide
// nothing worth hiding.
std::string redactSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace zorv
