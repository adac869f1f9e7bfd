#pragma once

#include <optional>
#include <string>

#include "orc/service_config.h"
#include "zorv/zorv.h"

namespace cli {

// Reads the settings file at `path` into a client configuration over `client` (the command
// line's time-outs); nullopt, after a message on standard error, when the file cannot be read,
// holds no credentials or its [service] must not be used.
std::optional<orc::ServiceConfig> load_service(const std::string& path,
                                               zorv::ZorvOcr::Config client);

}  // namespace cli
