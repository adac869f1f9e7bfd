#pragma once

#include <optional>
#include <string>

#include "settings/credentials.h"
#include "settings/service_settings.h"
#include "zorv/zorv.h"

namespace cli {

// What a recognition needs from the settings file.
struct Service {
  settings::Credentials credentials;
  zorv::ZorvOcr::Config client;  // base address and CA bundle of section "service"
};

// Time-outs of every client that load_service configures from now on (--connect-timeout,
// --read-timeout); nullopt keeps the client's own 60 s.
void use_timeouts(std::optional<double> connect_seconds, std::optional<double> read_seconds);

// The client settings that come from the command line (the time-outs), for engines made here.
zorv::ZorvOcr::Config client_options();

// Reads the settings file at `path`; nullopt after a message on standard error.
std::optional<Service> load_service(const std::string& path);

}  // namespace cli
