#pragma once

#include <cstdint>
#include <string>

#include "zorv/ordered_map.h"

namespace zorv {

// HMAC-SHA256 of `message` under `key`, as 64 lower-case hex digits.
std::string hmacSha256Hex(const std::string& key, const std::string& message);

// "%Y-%m-%dT%H:%M:%SZ" in UTC.
std::string utcTimestamp(std::int64_t epochSeconds);

// The text the signature covers: method, encoded path, sorted form-encoded query pairs and
// sorted encoded header lines, joined by line feeds.
std::string canonicalRequest(const std::string& method, const std::string& path,
                             const OrderedMap& params, const OrderedMap& headers);

// Signs one request of a signed account at `now`: the URL's own query pairs are set into
// `params` (which go on the wire), then "Host", "x-vqe-date" and "authorization" are set into
// `headers` behind the caller's entries.
void signRequest(const std::string& method, const std::string& url, OrderedMap& params,
                 OrderedMap& headers, const std::string& apiKey, const std::string& secretKey,
                 std::int64_t now);

}  // namespace zorv
