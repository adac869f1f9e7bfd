#pragma once

#include <optional>
#include <string>
#include <utility>

#include "settings/settings_document.h"

namespace settings {

// The writes' shared pieces: whole-buffer I/O on a descriptor and their messages.

// How a write of the settings file ended. Every failure but a damaged one leaves the old file
// exactly as it was.
struct WriteStatus {
  Status status;
  bool damaged = false;  // the file may hold part of the new content: putting it back failed
  explicit operator bool() const { return status.ok; }
  static WriteStatus written() { return {}; }
  static WriteStatus failed(Status why) { return {std::move(why), false}; }
  static WriteStatus damaged_by(Status why) { return {std::move(why), true}; }
};

// Writes all of `content` at the descriptor's offset; false with errno set on failure.
bool write_all(int fd, const std::string& content);
// Everything from offset 0 on; nullopt with errno set on failure.
std::optional<std::string> read_all(int fd);

// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
std::string folder_of(const std::string& path);

// The last part of `path`.
std::string name_of(const std::string& path);
// "<folder>/.<name><suffix>": a file of this program's own beside the file at `path`.
std::string hidden_beside(const std::string& path, const std::string& suffix);

// "<what> <path>: <strerror(error)>".
Status io_failure(const std::string& what, const std::string& path, int error);

}  // namespace settings
