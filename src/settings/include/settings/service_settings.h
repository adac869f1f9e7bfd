#pragma once

#include <string>

#include "settings/settings_document.h"

namespace settings {

// Optional section "service": where the client talks to. Empty strings mean the production
// address and the system's certificate store.
struct ServiceSettings {
  std::string base_url;
  std::string ca_file;  // absolute; a relative value in the file is taken from the file's folder
  // A key that is there but cannot be read (a stray "%", a broken reference): the service must
  // then not be reached at all, rather than at an address or with trust the file did not ask for.
  std::string problem_key;  // "base_url" or "ca_file"; empty when both read well
  std::string problem;      // "[service] base_url cannot be read: ..."
};

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path);

}  // namespace settings
