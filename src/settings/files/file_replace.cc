#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "files/write_in_place.h"

namespace settings {
namespace {

constexpr int kMaxSymlinkHops = 40;
// A temporary file of ours this old belongs to a save that was killed: a running save takes
// milliseconds.
constexpr time_t kStaleAfterSeconds = 60;
constexpr char kTempSuffix[] = "XXXXXX";  // mkostemp's six random characters

void sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename has happened either way
  close(fd);
}

// The temporary name of a save of `name`: "." + name + "." + six letters or digits.
bool is_temp_of(const char* entry, const std::string& name) {
  const size_t length = std::strlen(entry);
  const size_t random = sizeof kTempSuffix - 1;
  if (length != name.size() + 2 + random || entry[0] != '.' ||
      name.compare(0, name.size(), entry + 1, name.size()) != 0 || entry[name.size() + 1] != '.') {
    return false;
  }
  for (size_t i = length - random; i < length; ++i) {
    const char c = entry[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Removes what earlier saves of `name` that were killed left in `folder`: only our own naming
// pattern, only plain files of ours, only once they are older than a minute, so a save running
// at this moment in another process keeps its file. Best effort: a save never fails for this.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!is_temp_of(entry->d_name, name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (now - st.st_mtime < kStaleAfterSeconds) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// What the user may write is theirs: without write permission for its owner the file was made
// read-only on purpose, and a rename would quietly undo that.
Status refuse_read_only(const std::string& target, const struct stat& st) {
  if ((st.st_mode & S_IWUSR) == 0) {
    return Status::failure("cannot write " + target + ": the file is read-only");
  }
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return io_failure("cannot write", target, errno);
  }
  return Status::success();
}

// The folder cannot take a new file, but the file itself may still be written.
bool folder_refuses_new_files(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

Status resolve_target(const std::string& path, std::string* target) {
  std::string current = path;
  bool linked = false;
  for (int hop = 0;; ++hop) {
    if (hop == kMaxSymlinkHops) return io_failure("cannot write", path, ELOOP);
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      return io_failure("cannot write", path, errno);
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::vector<char> buffer(st.st_size > 0 ? st.st_size + 1 : 4096);
    ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
    if (n < 0) return io_failure("cannot follow the link", current, errno);
    std::string link(buffer.data(), static_cast<size_t>(n));
    size_t slash = current.rfind('/');
    if ((!link.empty() && link[0] == '/') || slash == std::string::npos) {
      current = link;
    } else {
      current = current.substr(0, slash + 1) + link;
    }
    linked = true;
  }
  if (linked) {
    // A link into someone else's files would make this program write there in the user's
    // name (or, run by root, leave them a file they cannot read).
    struct stat st;
    const bool exists = stat(current.c_str(), &st) == 0;
    if (exists || stat(folder_of(current).c_str(), &st) == 0) {
      if (st.st_uid != geteuid()) {
        return Status::failure("cannot write " + path + ": it is a link to " + current +
                               (exists ? ", a file" : ", in a folder") + " of another user");
      }
    }
  }
  *target = current;
  return Status::success();
}

WriteStatus replace_file(const std::string& path, const std::string& content) {
  std::string target;
  if (Status resolved = resolve_target(path, &target); !resolved) {
    return WriteStatus::failed(resolved);
  }
  const std::string folder = folder_of(target);
  const std::string name = name_of(target);

  struct stat st;
  const bool existing_file = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (existing_file) {
    if (Status writable = refuse_read_only(target, st); !writable) {
      return WriteStatus::failed(writable);
    }
    // A rename would cut the other names off: they would keep the old content.
    if (st.st_nlink > 1) return write_in_place(target, content);
  }

  // mkostemp creates with O_EXCL and mode 0600; the fchmod pins 0600 whatever the umask.
  std::string temp = hidden_beside(target, std::string(".") + kTempSuffix);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (existing_file && folder_refuses_new_files(errno)) return write_in_place(target, content);
    return WriteStatus::failed(io_failure("cannot create a temporary file in", folder, errno));
  }

  auto give_up = [&](const std::string& what, const std::string& subject, int error) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return WriteStatus::failed(io_failure(what, subject, error));
  };
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) return give_up("cannot set the mode of", temp, errno);
  if (!write_all(fd, content)) return give_up("cannot write", temp, errno);
  if (fsync(fd) != 0) return give_up("cannot flush", temp, errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return give_up("cannot write", temp, errno);
  if (rename(temp.c_str(), target.c_str()) != 0) return give_up("cannot replace", target, errno);
  sync_folder(folder);
  remove_stale_temporaries(folder, name);
  return WriteStatus::written();
}

}  // namespace settings
