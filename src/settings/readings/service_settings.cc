/*
 * Reads the service address and the CA file from [service] and decides which addresses may be
 * used. read_service_settings fetches base_url first, passes it to refuse_base_url, then resolves
 * ca_file against the settings file's folder. Problems do not stop the reading: the first one
 * found is kept in fault, problem_key and problem. An https address or an empty one is accepted,
 * and plain http only when is_loopback_http finds this machine in it.
 */
#include "settings/service_settings.h"

#include <algorithm>
#include <filesystem>

#include "common/loopback.h"
#include "common/text.h"

namespace settings {
namespace {

constexpr char kServiceSection[] = "service";

// Whether a plain-http address names this machine. Read strictly: an address with user info,
// an odd port or any host but a plain loopback one is refused, so that no reading of it by the
// client's own URL parser could reach another machine.
bool is_loopback_http(const std::string& url) {
  constexpr char kPrefix[] = "http://";
  // sizeof counts the closing zero, hence the minus one. A url shorter than the prefix gives a
  // shorter substr and simply compares unequal.
  if (common::ascii_lower(url.substr(0, sizeof kPrefix - 1)) != kPrefix) return false;
  const std::size_t start = sizeof kPrefix - 1;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::string authority = url.substr(start, end - start);
  std::string host = authority;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (!port.empty() &&
      (port.front() != ':' || port.find_first_not_of("0123456789", 1) != std::string::npos)) {
    return false;
  }
  return common::is_loopback_host(host);
}

}  // namespace

std::optional<std::string> refuse_base_url(const std::string& url) {
  if (url.empty()) return std::nullopt;
  // Whatever else may be wrong with an https address, the client refuses it unsent.
  const std::size_t colon = url.find(':');
  if (colon != std::string::npos && common::ascii_lower(url.substr(0, colon)) == "https") {
    return std::nullopt;
  }
  if (is_loopback_http(url)) return std::nullopt;
  return "[service] base_url is not an https address (plain http is allowed only to this "
         "machine: localhost, 127.0.0.0/8 or ::1)";
}

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path) {
  ServiceSettings service;
  if (!doc.has_section(kServiceSection)) return service;
  const auto note_fault = [&](const char* key, ServiceSettings::Fault kind, std::string problem) {
    // The first fault wins: with both keys unreadable the caller hears of base_url, which is read
    // first.
    if (service.fault != ServiceSettings::Fault::kNone) return;
    service.fault = kind;
    service.problem_key = key;
    service.problem = std::move(problem);
  };
  const auto read = [&](const char* key) {
    std::string why;
    if (auto value = doc.get(kServiceSection, key, &why)) return *value;
    if (doc.raw(kServiceSection, key) || doc.raw("DEFAULT", key)) {
      note_fault(key, ServiceSettings::Fault::kUnreadable,
                 "[service] " + std::string(key) + " cannot be read: " + why);
    }
    return std::string();
  };
  service.base_url = read("base_url");
  // An unreadable base_url arrives here as an empty string, which is accepted, so its fault stays
  // kUnreadable. A refused address remains in base_url, and only fault marks it.
  if (auto refused = refuse_base_url(service.base_url)) {
    note_fault("base_url", ServiceSettings::Fault::kNotHttps, std::move(*refused));
  }
  std::string ca_file = read("ca_file");
  if (!ca_file.empty()) {
    namespace fs = std::filesystem;
    fs::path ca(ca_file);
    if (ca.is_relative()) {
      std::error_code ignored;
      // With /etc/k/config.ini, "../ca.pem" becomes /etc/k/../ca.pem and then /etc/ca.pem. The
      // settings path is made absolute first, as it may itself be relative to the working
      // directory.
      ca = (fs::absolute(settings_path, ignored).parent_path() / ca).lexically_normal();
    }
    service.ca_file = ca.string();
  }
  return service;
}

}  // namespace settings
