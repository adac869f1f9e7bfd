#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zorv {

struct UrlParts {
  std::string host;     // lower case, without port, user info or IPv6 brackets
  std::string path;     // as written, possibly empty
  std::string query;    // after "?" and before "#", as written
  std::string address;  // scheme, authority and path: the URL without query and fragment
};

UrlParts parseUrl(const std::string& url);

// Items of a query string, neither decoded nor re-encoded: the text is trimmed and split at
// every "&"; empty items are skipped; an item splits at its first "=", and one without "="
// is a name with an empty value.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& query);

}  // namespace zorv
