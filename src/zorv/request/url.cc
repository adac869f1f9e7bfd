#include "request/url.h"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "common/text.h"

namespace zorv {
namespace {

struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlText>;

std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return {};
  CurlString owned(text);
  return text ? std::string(text) : std::string();
}

// "scheme://" followed by at least one character of an authority.
bool namesAuthority(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (url.compare(colon, 3, "://") != 0) return false;
  const auto start = colon + 3;
  return start < url.size() && url.find_first_of("/?#", start) != start;
}

// A host name or IP address as it goes on the wire. libcurl decodes percent escapes in the
// host, so "%2541" would be "%41" here and "A" once libcurl reads the address again: anything
// beyond these characters would let the signed host and the connected host drift apart.
bool isPlainHost(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
             "0123456789-._") == std::string::npos;
}

}  // namespace

UrlParts parseUrl(const std::string& url) {
  UrlParts parts;
  if (!namesAuthority(url)) return parts;
  std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), &curl_url_cleanup);
  // Spaces stay allowed: a caller's query string may hold them, and signing takes it raw.
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return parts;
  }
  const std::string scheme = part(handle.get(), CURLUPART_SCHEME);
  std::string host = part(handle.get(), CURLUPART_HOST);
  if (scheme.empty() || host.empty() || !isPlainHost(host)) return parts;
  const std::string port = part(handle.get(), CURLUPART_PORT);
  parts.path = part(handle.get(), CURLUPART_PATH);
  parts.query = part(handle.get(), CURLUPART_QUERY);
  parts.address = scheme + "://" + host + (port.empty() ? "" : ":" + port) + parts.path;
  parts.scheme = common::ascii_lower(scheme);
  host = common::ascii_lower(host);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  parts.host = host;
  return parts;
}

std::vector<std::pair<std::string, std::string>> queryItems(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> items;
  const std::string text(common::trim(query));
  std::string::size_type start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find('&', start), text.size());
    const std::string item = text.substr(start, end - start);
    if (!item.empty()) {
      const auto eq = item.find('=');
      if (eq == std::string::npos) {
        items.emplace_back(item, "");
      } else {
        items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
      }
    }
    start = end + 1;
  }
  return items;
}

}  // namespace zorv
