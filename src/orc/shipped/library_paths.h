#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orc {

// Where a library the program ships (`file_name`) is looked for, in order, for a program in
// `program_directory`: beside it (a build, a portable folder), then in ../lib/kesto-grab (an
// installation). A program that cannot tell its own folder (nullopt, or not an absolute path:
// that would be read from the working directory, which may hold anything) looks only in the
// installed library folder of the prefix the build was configured with.
std::vector<std::string> library_paths(const std::optional<std::string>& program_directory,
                                       const std::string& file_name);

// The folder of the data the program ships under share/kesto-grab (`name`), found the same way:
// NAME beside the program when a portable folder holds it there, else ../share/kesto-grab/NAME
// from the program's folder, else the configured prefix's.
std::string shipped_data_directory(const std::optional<std::string>& program_directory,
                                   const std::string& name);

}  // namespace orc
