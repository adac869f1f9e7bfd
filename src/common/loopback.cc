#include "common/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "common/text.h"

namespace common {

bool is_loopback_host(const std::string& host) {
  if (ascii_lower(host) == "localhost") return true;
  // inet_pton takes dotted decimal only, without leading zeros, and IPv6 in its textual forms.
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 &&
         std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

}  // namespace common
