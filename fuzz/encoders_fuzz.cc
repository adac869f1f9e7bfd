// The encoders with their round trips, the URL parsing that signing and sending share, and the
// settings' reading of a plain-http address beside it.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/loopback.h"
#include "encoding/codec.h"
#include "request/signing.h"
#include "request/url.h"
#include "settings/service_settings.h"
#include "zorv/ordered_map.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool only(const std::string& text, const std::string& allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

const std::string kSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string form = zorv::formEncode(text);
  check(only(form, kSafe + "%+"));
  check(zorv::formDecode(form) == text);
  check(only(zorv::percentEncode(text), kSafe + "%"));
  check(only(zorv::percentEncode(text, true), kSafe + "%/"));
  (void)zorv::formDecode(text);

  // Two fields split where the text has its first NUL: the encoded map splits back at "&".
  const auto cut = text.find('\0');
  zorv::OrderedMap fields;
  fields.set("a" + text.substr(0, cut == std::string::npos ? 0 : cut), text);
  fields.set("b", cut == std::string::npos ? text : text.substr(cut + 1));
  const std::string encoded = zorv::formEncodeMap(fields);
  std::vector<std::string> pairs;
  for (std::size_t start = 0;;) {
    const auto end = encoded.find('&', start);
    pairs.push_back(encoded.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  check(pairs.size() == fields.size());
  std::size_t i = 0;
  for (const auto& [name, value] : fields) {
    const auto eq = pairs[i].find('=');
    check(eq != std::string::npos);
    check(zorv::formDecode(pairs[i].substr(0, eq)) == name);
    check(zorv::formDecode(pairs[i].substr(eq + 1)) == value);
    ++i;
  }

  const std::string base64 = zorv::base64Encode(text);
  check(base64.size() == (text.size() + 2) / 3 * 4);
  std::vector<unsigned char> decoded(base64.size() / 4 * 3 + 1);
  const int n =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                      static_cast<int>(base64.size()));
  check(n >= 0);
  const std::size_t padding = base64.size() >= 1 && base64.back() == '='
                                  ? (base64.size() >= 2 && base64[base64.size() - 2] == '=' ? 2 : 1)
                                  : 0;
  check(std::string(reinterpret_cast<const char*>(decoded.data()), n - padding) == text);

  // Whatever the address, what is signed as Host is what the request goes to.
  const zorv::UrlParts parts = zorv::parseUrl(text);
  if (!parts.address.empty()) {
    check(!parts.host.empty());
    check(zorv::parseUrl(parts.address).host == parts.host);
    zorv::OrderedMap params, headers;
    zorv::signRequest("POST", text, params, headers, "key", "secret", 1556699400);
    check(*headers.find("Host") == parts.host);
  }

  // A base_url the settings let through over plain http is one whose token request libcurl
  // takes to this machine: the settings' own reading never passes another host.
  if (!settings::refuse_base_url(text)) {
    for (const std::string& url : {text, text + "/oauth/2.0/token"}) {
      const zorv::UrlParts sent = zorv::parseUrl(url);
      check(sent.scheme != "http" || common::is_loopback_host(sent.host));
    }
  }
  return 0;
}
