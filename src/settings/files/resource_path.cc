/*
 * Works out where the program's resources and settings file lie, and makes the user's own settings
 * file on first use. locate turns a program folder and two environment values into a Location and
 * creates nothing; running_location does this once for the running process and keeps the answer.
 * settings_file_path goes through create_user_settings, which asks check_location who owns the
 * target folder before it makes folders and copies the shipped settings. Both of these return at
 * once for a Location that is not installed, whose settings stay beside the program.
 */
#include "settings/resource_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "common/read_file.h"
#include "files/file_replace.h"

namespace settings {
namespace {

constexpr char kSettingsRelative[] = "config/config.ini";
constexpr char kInstalledResources[] = "share/kesto-grab";

// stat follows links, so a link to a regular file counts; a path that cannot be examined is false,
// just as a folder is.
bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string join(const std::string& directory, const std::string& relative) {
  if (!directory.empty() && directory.back() == '/') return directory + relative;
  return directory + "/" + relative;
}

// The settings file of a resource directory laid out as the program ships it.
std::string shipped_settings(const std::string& resource_directory) {
  return join(resource_directory, kSettingsRelative);
}

// A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
std::string user_config_home(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') return xdg_config_home;
  std::string home_directory = home != nullptr ? home : "";
  // With HOME unset or empty, the password database gives the home of the real user; without that
  // too, the result is "/.config".
  if (home_directory.empty()) {
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr) home_directory = entry->pw_dir;
  }
  return join(home_directory.empty() ? "/" : home_directory, ".config");
}

// mkdir -p, each new folder owner-only: the settings hold the user's secret key.
bool make_folders(const std::string& directory) {
  if (directory.empty() || directory == "/" || directory == ".") return true;
  struct stat info;
  // An existing folder ends the recursion. With only "/a" present, "/a/b/c" first makes "/a/b" and
  // then itself.
  if (stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (!make_folders(folder_of(directory))) return false;
  // Another process may have made the folder since the stat above, so EEXIST is no failure.
  return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

Location locate(const std::string& program_directory, const char* xdg_config_home,
                const char* home) {
  std::string folder = program_directory;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && folder.compare(slash + 1, std::string::npos, "bin") == 0) {
    // "/usr/bin" gives "/usr/share/kesto-grab", and "/bin" gives "/share/kesto-grab".
    const std::string resources =
        join(slash == 0 ? "/" : folder.substr(0, slash), kInstalledResources);
    // The name "bin" alone is not enough: without the shipped settings file under the same prefix,
    // the folder is treated as a portable one.
    if (is_regular_file(shipped_settings(resources))) {
      return {resources, join(user_config_home(xdg_config_home, home), "kesto-grab/config.ini"),
              true};
    }
  }
  return {program_directory, shipped_settings(program_directory), false};
}

std::optional<std::string> running_program_directory() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error and adds no terminator, so a result that fills the
  // buffer may be incomplete and is not used.
  if (n > 0 && static_cast<size_t>(n) < buffer.size() && buffer[0] == '/') {
    return folder_of(std::string(buffer.data(), static_cast<size_t>(n)));
  }
  return std::nullopt;
}

std::string installed_program_directory() { return KESTO_INSTALLED_BIN_DIR; }

std::string program_directory() {
  // Never the working directory: whoever chose it may have put settings or a module there.
  return running_program_directory().value_or(installed_program_directory());
}

// The environment is read at the first call only; later changes to it do not move the paths.
const Location& running_location() {
  static const Location location =
      locate(program_directory(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return location;
}

std::string resource_path(const Location& files, const std::string& relative_path) {
  return join(files.resource_directory, relative_path);
}

std::string settings_file_path(const Location& files) {
  create_user_settings(files);
  return files.settings_file;
}

Status check_location(const Location& location) {
  if (!location.installed) return Status::success();
  std::string folder = folder_of(location.settings_file);
  struct stat info;
  // Missing folders would be made inside the nearest existing one, so the owner of that one
  // decides. If "/home/a/.config" is missing, "/home/a" is checked.
  while (stat(folder.c_str(), &info) != 0) {
    if (folder == "/" || folder == ".") return Status::success();
    folder = folder_of(folder);
  }
  if (info.st_uid == geteuid()) return Status::success();
  return Status::failure("cannot use the settings file " + location.settings_file + ": " + folder +
                         " is a folder of another user; set XDG_CONFIG_HOME to a folder of your "
                         "own");
}

Status create_user_settings(const Location& location) {
  if (!location.installed) return Status::success();
  if (Status usable = check_location(location); !usable) return usable;
  // lstat, unlike stat, also finds a link whose target is missing, so such a link counts as the
  // user's and stays.
  struct stat info;
  // Anything already there is the user's: never replaced, whatever it holds.
  if (lstat(location.settings_file.c_str(), &info) == 0) return Status::success();
  if (!make_folders(folder_of(location.settings_file))) {
    return Status::failure("cannot create the folder of " + location.settings_file + ": " +
                           std::strerror(errno));
  }
  const std::string factory = shipped_settings(location.resource_directory);
  // An unreadable factory file stops here, before any settings file is written, though the folders
  // for it exist by now.
  const std::optional<std::string> content = common::read_file(factory);
  if (!content) return Status::failure("cannot read the factory settings " + factory);
  return replace_file(location.settings_file, *content).status;
}

}  // namespace settings
