#pragma once

#include <string>

#include "files/file_io.h"

namespace settings {

// Writes `content` over the regular file at `path` and keeps the file itself: its other hard
// links, and its place in a folder where no new file can be made. As crash-safe as a write in
// place can be: the file is made owner-only (0600) first, space for the new content is claimed
// before a byte changes, the old content is kept in memory, the new one is written from the
// start and flushed, and only then is the file cut to its length. A failure on the way puts the
// old content back.
WriteStatus write_in_place(const std::string& path, const std::string& content);

}  // namespace settings
