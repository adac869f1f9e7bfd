#pragma once

#include <optional>
#include <string>

#include "settings/settings_document.h"

namespace settings {

// Optional section "service": where the client talks to. Empty strings mean the production
// address and the system's certificate store.
struct ServiceSettings {
  std::string base_url;
  std::string ca_file;  // absolute; a relative value in the file is taken from the file's folder
  // A key whose value the service must then not be reached with at all, rather than at an
  // address or with trust the file did not ask for, or with the secret key in clear text.
  enum class Fault {
    kNone,
    kUnreadable,  // the key is there but cannot be read (a stray "%", a broken reference)
    kNotHttps,    // base_url is plain http (or no http at all) to a host other than this machine
  };
  Fault fault = Fault::kNone;
  std::string problem_key;  // "base_url" or "ca_file"; empty without a fault
  std::string problem;      // "[service] base_url cannot be read: ..."; empty without a fault
};

ServiceSettings read_service_settings(const SettingsDocument& doc,
                                      const std::string& settings_path);

// Why `url` may not be the service's base_url, in one English line that does not repeat it:
// the token request carries the secret key in its query, so only https may take it off this
// machine; plain http is for a service on a loopback address (127.0.0.0/8, ::1, localhost).
// nullopt for an address that may serve, and for the empty text (the production address).
std::optional<std::string> refuse_base_url(const std::string& url);

}  // namespace settings
