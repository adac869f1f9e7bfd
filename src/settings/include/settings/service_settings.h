#pragma once

#include <string>

#include "settings/settings_document.h"

namespace settings {

// Optional section "service": where the client talks to. Empty strings mean the production
// address and the system's certificate store.
struct ServiceSettings {
  std::string base_url;
  std::string ca_file;  // absolute; a relative value in the file is taken from the file's folder
};

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path);

}  // namespace settings
