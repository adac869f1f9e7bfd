#pragma once

#include <chrono>
#include <string>

#include "settings/settings_document.h"

namespace settings {

// The advisory lock every writer of this program holds on one settings file while it reads,
// changes and writes it, so that two writers take turns instead of each writing back what it
// read before the other's change. Released when the object goes.
class SettingsLock {
 public:
  SettingsLock() = default;
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  ~SettingsLock();

  // An exclusive flock on ".<name>.lock" beside the file `target` (not a link), made owner-only
  // when missing; in a folder that takes no new file, on the folder itself, which every writer
  // there falls back to alike. Waits at most `wait` for another writer to finish.
  Status acquire(const std::string& target, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

}  // namespace settings
