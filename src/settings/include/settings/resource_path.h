#pragma once

#include <optional>
#include <string>

#include "settings/settings_document.h"

namespace settings {

// Where a program finds its files. Run from its build or a portable folder, everything lies
// beside the program: config/config.ini and image/logo.ico. Installed (the program's folder is
// <prefix>/bin and <prefix>/share/kesto-grab/config/config.ini exists), the shipped files stay
// read-only under <prefix>/share/kesto-grab and the settings the user edits are their own file
// under the XDG configuration folder.
struct Location {
  std::string resource_directory;  // holds config/ and image/
  std::string settings_file;       // the one file read, and written by the dialog and the CLI
  bool installed = false;          // settings_file is the user's copy of the factory file
};

// The layout for a program in `program_directory`, with the environment's XDG_CONFIG_HOME and
// HOME (either may be null). Only the installed layout's marker file is looked at.
Location locate(const std::string& program_directory, const char* xdg_config_home,
                const char* home);

// The folder that holds the running program, from /proc/self/exe; nullopt when that cannot be
// read (no /proc mounted).
std::optional<std::string> running_program_directory();
// <prefix>/bin of the install prefix the build was configured with.
std::string installed_program_directory();
// running_program_directory, else installed_program_directory.
std::string program_directory();
// Where the running program's files are: locate() for program_directory() and the environment,
// decided at the first call. Front ends take it as their default and tests hand theirs a
// location of their own.
const Location& running_location();
// `relative_path` joined onto the location's resource directory with "/"; nothing is checked.
std::string resource_path(const Location& files, const std::string& relative_path);

// The settings file of `files`: every front end reads and writes this one. When installed and
// the user has none yet, it is first made from the factory file (owner-only, in an owner-only
// folder); a failure there leaves the file missing, which readers already handle. Nothing is
// made where check_location refuses.
std::string settings_file_path(const Location& files);
// That creation alone; the status says why nothing could be made.
Status create_user_settings(const Location& location);

// Why a front end must not use the location's settings file at all, or success: readers treat
// a refused file as missing, writers write nothing, and both say why.
// An installed program's settings lie in the user's own folder: when the folder, or while it does
// not exist the nearest one above it, belongs to another user (XDG_CONFIG_HOME or HOME pointing
// into someone else's home, as under sudo), the file there is neither read, made nor written.
Status check_location(const Location& location);

}  // namespace settings
