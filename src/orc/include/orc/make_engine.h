#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orc/engine.h"
#include "settings/engine_settings.h"
#include "settings/settings_document.h"
#include "zorv/zorv.h"

namespace orc {

// The engine a settings file asks for, and what in the file could not be followed.
struct EngineChoice {
  std::shared_ptr<Engine> engine;  // never null
  settings::EngineKind kind = settings::EngineKind::kKesto;
  // "engine" names no engine: the service is used, as for a file without the key.
  std::string settings_problem;
  // The service was chosen but its address or CA bundle cannot be read, or the address is
  // plain http to another machine: `engine` then fails every recognition without reaching any
  // service.
  std::string service_problem;
  // The service was chosen but section "kesto" lacks a readable triple; `engine` then holds an
  // empty one, and every recognition fails with the service's message.
  std::string credentials_problem;
};

// Both front ends get their engine here. `engine` overrides the file's choice (the command
// line's --engine); `settings_path` anchors a relative CA bundle. `client` is the service
// client's configuration (time-outs, test seams); its address and CA bundle come from the file.
EngineChoice make_engine(const settings::SettingsDocument& doc, const std::string& settings_path,
                         std::optional<settings::EngineKind> engine = std::nullopt,
                         zorv::ZorvOcr::Config client = {});

}  // namespace orc
