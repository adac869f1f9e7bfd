/*
 * Merges the settings read from the document with the caller's client configuration, which is
 * taken over whole before the document's address and CA file replace its own.
 */
#include "orc/service_config.h"

#include <utility>

namespace orc {

ServiceConfig read_service_config(const settings::SettingsDocument& doc,
                                  const std::string& settings_path, zorv::ZorvOcr::Config client) {
  ServiceConfig config;
  config.credentials = settings::read_credentials(doc, &config.credentials_problem);
  // A text left here therefore means that there are no credentials.
  if (config.credentials) config.credentials_problem.clear();
  config.service = settings::read_service_settings(doc, settings_path);
  config.client = std::move(client);
  config.client.base_url = config.service.base_url;
  config.client.ca_file = config.service.ca_file;
  return config;
}

}  // namespace orc
