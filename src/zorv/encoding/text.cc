/*
 * Text helpers for upper-casing ASCII letters whatever the locale, parsing digits strictly and
 * masking secrets in a text.
 */
#include "encoding/text.h"

#include <limits>

#include "encoding/codec.h"

namespace zorv {

std::string asciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::optional<std::int64_t> parseDigits(std::string_view digits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (digits.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, because signed overflow is undefined: at n = 922337203685477580 a
    // 7 still fits and an 8 does not.
    if (n > (kMax - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
  const auto mask = [&text](const std::string& value) {
    if (value.size() < 4) return;
    // Resumes behind the three-byte mask, so replaced text is not searched again.
    for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at + 3)) {
      text.replace(at, value.size(), "***");
    }
  };
  for (const std::string& secret : secrets) {
    mask(secret);
    mask(formEncode(secret));
  }
  return text;
}

}  // namespace zorv
