#pragma once

#include <optional>
#include <string>

#include "settings/credentials.h"
#include "settings/service_settings.h"
#include "settings/settings_document.h"
#include "zorv/zorv.h"

namespace orc {

// What the service's client is made from, read from one settings document: the credential
// triple of section "kesto" and the address and trust of section "service".
struct ServiceConfig {
  std::optional<settings::Credentials> credentials;
  std::string credentials_problem;  // why `credentials` is nullopt; empty otherwise
  // fault != kNone: the service must not be reached with this file (problem, problem_key).
  settings::ServiceSettings service;
  // The caller's client settings (time-outs, test seams) with [service]'s address and CA bundle.
  zorv::ZorvOcr::Config client;
};

// The one reading of the service's settings, for the engine factory and the command line's
// calls. `settings_path` anchors a relative CA bundle; `client` brings what the file does not
// say (the command line's time-outs).
ServiceConfig read_service_config(const settings::SettingsDocument& doc,
                                  const std::string& settings_path,
                                  zorv::ZorvOcr::Config client = {});

}  // namespace orc
