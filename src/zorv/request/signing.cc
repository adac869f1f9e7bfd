/*
 * Computes the value of the "authorization" header for one request. signRequest first completes
 * both maps, then derives a key from the secret and the prefix, and with that key signs the text
 * canonicalRequest builds from the maps. The signature covers method, path, parameters and
 * headers, so changing one of them afterwards makes it stale.
 */
#include "request/signing.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "common/text.h"
#include "encoding/codec.h"
#include "encoding/text.h"
#include "request/url.h"

namespace zorv {
namespace {

constexpr char kSigningVersion[] = "1";
constexpr char kExpire[] = "1800";

// Empty parts are kept: "a&&b" gives three parts, and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string hmacSha256Hex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0x5b becomes "5b".
    hex.push_back(kHexLower[digest[i] >> 4]);
    hex.push_back(kHexLower[digest[i] & 0x0F]);
  }
  return hex;
}

std::string utcTimestamp(std::int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(text, n);
}

std::string canonicalRequest(const std::string& method, const std::string& path,
                             const OrderedMap& params, const OrderedMap& headers) {
  std::vector<std::string> pairs;
  if (!params.empty()) {
    pairs = split(formEncodeMap(params), '&');
    // Whole encoded "name=value" items are compared byte by byte. "a=1" comes before "a_b=2"
    // because "=" (0x3D) is below "_" (0x5F).
    std::sort(pairs.begin(), pairs.end());
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers) {
    // Encoding turns a colon in a value into "%3A", so the bare colon added here is the separator.
    lines.push_back(common::ascii_lower(percentEncode(std::string(common::trim(name)))) + ":" +
                    percentEncode(std::string(common::trim(value))));
  }
  std::sort(lines.begin(), lines.end());
  return asciiUpper(method) + "\n" + percentEncode(path, true) + "\n" + join(pairs, "&") + "\n" +
         join(lines, "\n");
}

void signRequest(const std::string& method, const std::string& url, OrderedMap& params,
                 OrderedMap& headers, const std::string& apiKey, const std::string& secretKey,
                 std::int64_t now) {
  const UrlParts parts = parseUrl(url);
  // Must come before canonicalRequest runs, or the URL's own pairs would go unsigned.
  for (const auto& [name, value] : queryItems(parts.query)) params.set(name, value);

  const std::string timestamp = utcTimestamp(now);
  headers.set("Host", parts.host);
  headers.set("x-vqe-date", timestamp);

  const std::string prefix =
      std::string("vqe-auth-v") + kSigningVersion + "/" + apiKey + "/" + timestamp + "/" + kExpire;
  // The derived key is the 64-character hex text itself, not the 32 bytes it stands for.
  const std::string signingKey = hmacSha256Hex(secretKey, prefix);
  const std::string signature =
      hmacSha256Hex(signingKey, canonicalRequest(method, parts.path, params, headers));

  std::vector<std::string> names;
  // Names keep the map's order, unlike the sorted canonical lines: X-Note, Host, x-vqe-date gives
  // "x-note;host;x-vqe-date".
  for (const auto& entry : headers) names.push_back(entry.first);
  const std::string signedHeaders = common::ascii_lower(join(names, ";"));

  // Set last, because the signature cannot cover the header that carries it.
  headers.set("authorization", prefix + "/" + signedHeaders + "/" + signature);
}

}  // namespace zorv
