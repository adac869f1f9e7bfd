#pragma once

#include <optional>
#include <string>

#include "settings/settings_document.h"

namespace cli {

// Loads the settings file; returns why it did not load, or nullopt. A file that did not load is
// neither read from nor written over.
std::optional<std::string> load_settings(settings::SettingsDocument& doc, const std::string& path);

}  // namespace cli
