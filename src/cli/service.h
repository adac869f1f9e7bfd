#pragma once

#include <optional>
#include <string>

#include "service_settings.h"
#include "zorv.h"

namespace cli {

// What a recognition needs from the settings file.
struct Service {
  settings::Credentials credentials;
  zorv::ZorvOcr::Config client;  // base address and CA bundle of section "service"
};

// Reads the settings file at `path`; nullopt after a message on standard error.
std::optional<Service> load_service(const std::string& path);

}  // namespace cli
