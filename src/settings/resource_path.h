#pragma once

#include <string>

namespace settings {

// The folder that holds the running program: its config/ and image/ live there.
std::string resource_directory();
// Tests point the resource directory at a folder of their own.
void set_resource_directory(const std::string& directory);
// `relative_path` joined onto the resource directory with "/"; nothing is checked.
std::string resource_path(const std::string& relative_path);

}  // namespace settings
