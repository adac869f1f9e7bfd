#pragma once

#include <string>

#include "zorv/ordered_map.h"

namespace zorv {

// Percent-encoding over UTF-8 bytes: ASCII letters, digits, "_", "." and "-" stay as they are
// ("~" does not), every other byte becomes "%XX" with upper-case hex digits. With keepSlash,
// "/" stays too (for a URL path).
std::string percentEncode(const std::string& text, bool keepSlash = false);

// Form encoding: percent-encoding as above, except that a space becomes "+".
std::string formEncode(const std::string& text);

// "name=value" pairs, each side form-encoded, joined by "&" in map order.
std::string formEncodeMap(const OrderedMap& fields);

// Undoes form encoding: "+" becomes a space, "%XX" its byte; a malformed escape stays as it is.
std::string formDecode(const std::string& text);

// Base64 with the standard alphabet and "=" padding, without line breaks.
std::string base64Encode(const std::string& bytes);

}  // namespace zorv
