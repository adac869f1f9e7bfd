#include "url.h"

#include <algorithm>

#include "text.h"

namespace zorv {

UrlParts parseUrl(const std::string& url) {
  UrlParts parts;
  std::string::size_type at = 0;
  const auto schemeEnd = url.find("://");
  if (schemeEnd != std::string::npos && url.find_first_of("/?#") > schemeEnd) {
    at = schemeEnd + 3;
    const auto authorityEnd = std::min(url.find_first_of("/?#", at), url.size());
    std::string authority = url.substr(at, authorityEnd - at);
    const auto userEnd = authority.rfind('@');
    if (userEnd != std::string::npos) authority.erase(0, userEnd + 1);
    // A bracketed IPv6 address has colons of its own, so it ends at "]" and not at the first
    // colon: "[::1]:8443" gives "::1".
    if (!authority.empty() && authority[0] == '[') {
      const auto close = authority.find(']');
      parts.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      parts.host = authority.substr(0, authority.find(':'));
    }
    parts.host = asciiLower(parts.host);
    at = authorityEnd;
  }
  const auto pathEnd = std::min(url.find_first_of("?#", at), url.size());
  parts.path = url.substr(at, pathEnd - at);
  parts.address = url.substr(0, pathEnd);
  // If "#" comes first, a later "?" belongs to the fragment and the query stays empty.
  if (pathEnd < url.size() && url[pathEnd] == '?') {
    const auto queryEnd = std::min(url.find('#', pathEnd), url.size());
    parts.query = url.substr(pathEnd + 1, queryEnd - pathEnd - 1);
  }
  return parts;
}

std::vector<std::pair<std::string, std::string>> queryItems(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> items;
  const std::string text = trimSpace(query);
  std::string::size_type start = 0;
  while (start <= text.size()) {
    // Clamping npos to the size matters: npos + 1 wraps to 0, and the loop would start over
    // forever.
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
