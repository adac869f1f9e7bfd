#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zorv {

struct UrlParts {
  std::string scheme;   // lower case
  std::string host;     // lower case, without port, user info or IPv6 brackets
  std::string path;     // as libcurl will send it (dot segments resolved), "/" at least
  std::string query;    // after "?" and before "#", as written
  std::string address;  // scheme, host (as libcurl read it), port and path: what the transport
                        // connects to and asks for; empty when the URL is refused
};

// Parsed by libcurl's own URL parser, the one it connects by, so that the host that is signed
// and sent as Host is the host that is connected to. Refused (every member empty): anything
// that libcurl does not parse, and a URL whose scheme is not followed by "//" and a host
// ("https:///p", "https:/a.com/p"), which libcurl would read as naming some other host.
UrlParts parseUrl(const std::string& url);

// Items of a query string, neither decoded nor re-encoded: the text is trimmed and split at
// every "&"; empty items are skipped; an item splits at its first "=", and one without "="
// is a name with an empty value.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& query);

}  // namespace zorv
