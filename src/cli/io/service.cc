/*
 * Loads the settings file and builds the service configuration on top of the caller's client
 * settings. It checks the file, then the credentials, then the service section, and reports only
 * the first problem, so a returned configuration has passed all three.
 */
#include "io/service.h"

#include <utility>

#include "io/exit_status.h"
#include "io/settings_file.h"

namespace cli {

std::optional<orc::ServiceConfig> load_service(const std::string& path,
                                               zorv::ZorvOcr::Config client) {
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, path)) {
    complain(*failed);
    return std::nullopt;
  }
  orc::ServiceConfig config = orc::read_service_config(doc, path, std::move(client));
  if (!config.credentials) {
    complain("no credentials in " + path + ": " + config.credentials_problem);
    return std::nullopt;
  }
  if (config.service.fault != settings::ServiceSettings::Fault::kNone) {
    complain(config.service.problem + " in " + path);
    return std::nullopt;
  }
  return config;
}

}  // namespace cli
