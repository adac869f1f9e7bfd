/*
 * Finds the folder of the running executable and joins relative paths onto it. The folder is
 * worked out on the first request and then kept for the process, unless set_resource_directory has
 * put another in its place.
 */
#include "resource_path.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace settings {
namespace {

std::optional<std::string>& chosen_directory() {
  static std::optional<std::string> directory;
  return directory;
}

std::string program_directory() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long path silently. A count equal to the buffer size
  // may be a cut path, so it is refused.
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    std::string program(buffer.data(), static_cast<size_t>(n));
    size_t slash = program.rfind('/');
    // For a program directly under the root, substr would give an empty folder, so "/" is kept.
    if (slash != std::string::npos) return slash == 0 ? "/" : program.substr(0, slash);
  }
  // Without /proc the working directory is the best remaining guess.
  char* cwd = getcwd(nullptr, 0);
  std::string directory = cwd ? cwd : ".";
  free(cwd);
  return directory;
}

}  // namespace

std::string resource_directory() {
  if (!chosen_directory()) chosen_directory() = program_directory();
  return *chosen_directory();
}

void set_resource_directory(const std::string& directory) { chosen_directory() = directory; }

std::string resource_path(const std::string& relative_path) {
  std::string directory = resource_directory();
  if (!directory.empty() && directory.back() == '/') return directory + relative_path;
  return directory + "/" + relative_path;
}

}  // namespace settings
