/*
 * Reads the optional service section into a base address and a certificate file path. A key that
 * is present but unreadable yields an empty string, and the first such key is recorded as the
 * problem.
 */
#include "settings/service_settings.h"

#include <filesystem>

namespace settings {
namespace {

constexpr char kServiceSection[] = "service";

}  // namespace

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path) {
  ServiceSettings service;
  if (!doc.has_section(kServiceSection)) return service;
  const auto read = [&](const char* key) {
    std::string why;
    if (auto value = doc.get(kServiceSection, key, &why)) return *value;
    // An absent key is no problem; one inherited from DEFAULT counts as present.
    const bool there = doc.raw(kServiceSection, key) || doc.raw("DEFAULT", key);
    if (there && service.problem.empty()) {
      service.problem_key = key;
      service.problem = "[service] " + std::string(key) + " cannot be read: " + why;
    }
    return std::string();
  };
  service.base_url = read("base_url");
  std::string ca_file = read("ca_file");
  if (!ca_file.empty()) {
    namespace fs = std::filesystem;
    fs::path ca(ca_file);
    if (ca.is_relative()) {
      std::error_code ignored;
      // With /etc/k/config.ini, ../ca.pem becomes /etc/k/../ca.pem and then /etc/ca.pem.
      ca = (fs::absolute(settings_path, ignored).parent_path() / ca).lexically_normal();
    }
    service.ca_file = ca.string();
  }
  return service;
}

}  // namespace settings
