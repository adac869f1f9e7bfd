#pragma once

#include <string>

#include "settings/settings_document.h"

namespace settings {

// Replaces the file at `path` by `content`: written to a new owner-only (0600) file in the same
// folder, flushed to disk, then renamed over the old one, so a failure at any step leaves the
// old file as it was and no temporary file behind. A symlink at `path` is followed and kept.
// A successful save also removes temporary files of this same naming pattern that a killed
// save left behind, once they are older than a minute.
Status replace_file(const std::string& path, const std::string& content);

}  // namespace settings
