/*
 * Turns the result of loading a settings document into an optional reason. A parse error gets the
 * path in front; a missing file's own reason is passed on unchanged.
 */
#include "io/settings_file.h"

namespace cli {

std::optional<std::string> load_settings(settings::SettingsDocument& doc, const std::string& path) {
  std::string why;
  switch (doc.load(path, &why)) {
    case settings::SettingsDocument::LoadResult::kLoaded:
      return std::nullopt;
    case settings::SettingsDocument::LoadResult::kMissing:
      return why.empty() ? "cannot open " + path : why;
    case settings::SettingsDocument::LoadResult::kParseError:
      break;
  }
  return path + ": " + why;
}

}  // namespace cli
