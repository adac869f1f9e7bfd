/*
 * Stateless helpers that work on bytes and ignore the locale: a UTF-8 check, ASCII upper-casing, a
 * strict decimal parser and the masking of secrets in text.
 */
#include "text.h"

#include <cstddef>
#include <limits>

#include "codec.h"

namespace zorv {

bool isUtf8(const std::string& bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // After E0, a second byte below A0 would be an overlong form. After ED, one above 9F would
      // encode a surrogate.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      // F0 followed by less than 90 is overlong, and F4 followed by more than 8F passes U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Must precede the reads below, which would otherwise run past a sequence cut off at the end.
    if (i + len > n) return false;
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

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
    // Tested before multiplying, because signed overflow is undefined. With n at
    // 922337203685477580, a next digit of 7 gives exactly the maximum and passes, while 8 is
    // refused.
    if (n > (kMax - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
  const auto mask = [&text](const std::string& value) {
    // Values under four bytes stay unmasked. This also keeps out the empty string, which find
    // would match at every position.
    if (value.size() < 4) return;
    // The search resumes after the three asterisks, so the mask itself is not searched again.
    for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at + 3)) {
      text.replace(at, value.size(), "***");
    }
  };
  for (const std::string& secret : secrets) {
    mask(secret);
    // A secret may also appear form-encoded, where "a b" reads "a+b".
    mask(formEncode(secret));
  }
  return text;
}

}  // namespace zorv
