#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "settings/settings_document.h"

namespace settings {

// How a change of the settings file ended. `message` says why it did not happen, in English,
// never with a value from the file.
struct UpdateStatus {
  enum class Result {
    kWritten,     // the change is in the file
    kDeclined,    // the change itself refused, with its own message; the file is untouched
    kUnreadable,  // the file as it is now cannot be read or parsed; untouched
    kNotWritten,  // locking or writing failed; the old file is intact
    kDamaged,     // writing in place failed and so did putting the old content back
  };
  Result result = Result::kWritten;
  std::string message;
  explicit operator bool() const { return result == Result::kWritten; }

  static UpdateStatus written() { return {}; }
  static UpdateStatus declined(std::string why) { return {Result::kDeclined, std::move(why)}; }
  static UpdateStatus unreadable(std::string why) { return {Result::kUnreadable, std::move(why)}; }
  static UpdateStatus not_written(std::string why) { return {Result::kNotWritten, std::move(why)}; }
  static UpdateStatus damaged(std::string why) { return {Result::kDamaged, std::move(why)}; }
};

// Whether a change may make the settings file when there is none.
enum class MissingFile { kRefuse, kCreate };

// How long a writer waits for another one: they hold the lock for milliseconds, and a program
// stuck holding it must not freeze a window for long.
inline constexpr std::chrono::milliseconds kLockWait{5000};

// Changes the settings file at `path` as it is at this moment, so that a change made meanwhile
// by the other program (the dialog, kesto-ocr config set) is kept, not written over: under an
// exclusive lock that every writer takes (a lock file beside the file), the file is read afresh,
// `change` edits that document or returns a failure to write nothing, and the result is written
// (file_replace: owner-only, crash-safe, links kept, read-only files refused) before the lock
// is released. A file that does not parse is never written over.
UpdateStatus update_settings_file(const std::string& path, MissingFile missing,
                                  const std::function<Status(SettingsDocument&)>& change,
                                  std::chrono::milliseconds lock_wait = kLockWait);

}  // namespace settings
