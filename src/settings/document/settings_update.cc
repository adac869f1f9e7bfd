/*
 * Runs one read, change and write cycle on a settings file under a lock. The order is fixed: the
 * target is resolved, its lock taken, the file loaded, the caller's change applied, and the result
 * written by replace_file. Each step that fails ends the cycle with a status of its own kind.
 */
#include "settings/settings_update.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/file_replace.h"
#include "files/settings_lock.h"

namespace settings {
namespace {

bool is_missing(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

UpdateStatus update_settings_file(const std::string& path, MissingFile missing,
                                  const std::function<Status(SettingsDocument&)>& change,
                                  std::chrono::milliseconds lock_wait) {
  // Resolved first: a link into another user's files gets no lock file there either.
  std::string target;
  if (const Status resolved = resolve_target(path, &target); !resolved) {
    return UpdateStatus::not_written(resolved.message);
  }
  // Must outlive the write below: a lock covering less would let another writer's change be
  // overwritten by a document read before it.
  SettingsLock lock;
  if (const Status locked = lock.acquire(target, lock_wait); !locked) {
    return UpdateStatus::not_written(locked.message);
  }

  SettingsDocument doc;
  std::string why;
  switch (doc.load(path, &why)) {
    case SettingsDocument::LoadResult::kLoaded:
      break;
    case SettingsDocument::LoadResult::kMissing:
      // kMissing alone does not allow a new file: stat must also report ENOENT, so a path hidden
      // by a folder without search permission counts as unreadable.
      if (missing == MissingFile::kRefuse || !is_missing(path)) {
        return UpdateStatus::unreadable(why);
      }
      break;
    case SettingsDocument::LoadResult::kParseError:
      return UpdateStatus::unreadable(path + ": " + why);
  }
  if (const Status changed = change(doc); !changed) return UpdateStatus::declined(changed.message);

  const WriteStatus written = replace_file(path, doc.to_string());
  if (written) return UpdateStatus::written();
  if (written.damaged) return UpdateStatus::damaged(written.status.message);
  return UpdateStatus::not_written(written.status.message);
}

}  // namespace settings
