/*
 * Turns a settings file into the credentials and client configuration of a recognition, ending at
 * the first step that fails with a message and nullopt. The time-outs live in file-level variables
 * without a lock, so use_timeouts has to run before load_service or client_options for its values
 * to count.
 */
#include "service.h"

#include "exit_status.h"
#include "settings_file.h"

namespace cli {
namespace {

std::optional<double> connect_timeout;
std::optional<double> read_timeout;

}  // namespace

void use_timeouts(std::optional<double> connect_seconds, std::optional<double> read_seconds) {
  connect_timeout = connect_seconds;
  read_timeout = read_seconds;
}

zorv::ZorvOcr::Config client_options() {
  zorv::ZorvOcr::Config client;
  client.connect_timeout = connect_timeout;
  client.read_timeout = read_timeout;
  return client;
}

std::optional<Service> load_service(const std::string& path) {
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, path)) {
    complain(*failed);
    return std::nullopt;
  }
  std::string why;
  auto credentials = settings::read_credentials(doc, &why);
  if (!credentials) {
    complain("no credentials in " + path + ": " + why);
    return std::nullopt;
  }
  const settings::ServiceSettings service = settings::read_service_settings(doc, path);
  if (service.fault != settings::ServiceSettings::Fault::kNone) {
    complain(service.problem + " in " + path);
    return std::nullopt;
  }
  Service result;
  result.credentials = std::move(*credentials);
  // Must come before the two lines below: it assigns a whole Config and would wipe an address or
  // CA file set earlier.
  result.client = client_options();
  result.client.base_url = service.base_url;
  result.client.ca_file = service.ca_file;
  return result;
}

}  // namespace cli
