#pragma once

#include <optional>
#include <string>

#include "settings_document.h"

namespace settings {

// The credential triple of section "kesto", values after percent expansion and trimming rules
// of the file format.
struct Credentials {
  std::string APP_ID;
  std::string API_KEY;
  std::string SECRET_KEY;
};

// nullopt, with the reason in `*why`, when "kesto" or one of its keys is missing or unreadable.
std::optional<Credentials> read_credentials(const SettingsDocument& doc,
                                            std::string* why = nullptr);

// Optional section "service": where the client talks to. Empty strings mean the production
// address and the system's certificate store.
struct ServiceSettings {
  std::string base_url;
  std::string ca_file;  // absolute; a relative value in the file is taken from the file's folder
};

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path);

}  // namespace settings
