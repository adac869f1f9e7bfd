#pragma once

#include <string>

#include "files/file_io.h"

namespace settings {

// The file a write to `path` changes: `path` itself, or the end of its chain of symlinks (which
// need not exist yet), so that the link stays a link. A link is followed only into the user's
// own files: its target, or while the target does not exist its folder, must belong to the
// user; otherwise nothing is written there.
Status resolve_target(const std::string& path, std::string* target);

// Writes `content` to the settings file at `path` (see resolve_target) and leaves it owner-only
// (0600). The file is replaced through a new file in the same folder that is flushed to disk and
// renamed over the old one, so a failure at any step leaves the old file as it was and no
// temporary file behind. Where a rename would lose something, the file is written in place
// instead (write_in_place.h): when it has other hard links, and when its folder takes no new
// file but the file itself may be written. A read-only file is refused, not replaced.
// A successful save also removes temporary files of this same naming pattern that a killed
// save left behind, once they are older than a minute.
WriteStatus replace_file(const std::string& path, const std::string& content);

}  // namespace settings
