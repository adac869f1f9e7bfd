#pragma once

#include <string>

namespace orc {

// Whether a file may be loaded as code of this program. Only root and the user the program runs
// as may have been able to put it there: the file and every folder above it must belong to one
// of them and be writable by no one else. A folder others may write to counts only with the
// sticky bit (as /tmp has), where they cannot replace what is not theirs.
struct ModuleTrust {
  bool trusted = false;
  std::string real_path;  // the file with every symbolic link resolved: what is to be loaded
  std::string reason;     // why not, for the user: which file or folder and what is wrong

  static ModuleTrust trust(std::string real_path) { return {true, std::move(real_path), {}}; }
  static ModuleTrust refuse(std::string reason) { return {false, {}, std::move(reason)}; }
};

// `path` must exist; the caller tells a missing file apart first.
ModuleTrust check_module_trust(const std::string& path);

}  // namespace orc
