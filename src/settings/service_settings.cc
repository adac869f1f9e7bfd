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
  service.base_url = doc.get(kServiceSection, "base_url").value_or("");
  std::string ca_file = doc.get(kServiceSection, "ca_file").value_or("");
  if (!ca_file.empty()) {
    namespace fs = std::filesystem;
    fs::path ca(ca_file);
    if (ca.is_relative()) {
      std::error_code ignored;
      ca = (fs::absolute(settings_path, ignored).parent_path() / ca).lexically_normal();
    }
    service.ca_file = ca.string();
  }
  return service;
}

}  // namespace settings
