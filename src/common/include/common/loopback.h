#pragma once

#include <string>

namespace common {

// Whether `host` names this machine: "localhost" (any ASCII case), an IPv4 address 127.x.y.z
// written as four plain decimal numbers, or the IPv6 address ::1 (without brackets). Other
// spellings of these addresses ("0x7f.1", "0127.0.0.1") are not accepted: resolvers read them
// differently, and a host is only taken for this machine when no reading could say otherwise.
bool is_loopback_host(const std::string& host);

}  // namespace common
