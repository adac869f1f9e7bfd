/*
 * Turns the program's folder into the places where shipped libraries and data may be.
 * library_paths only joins strings and checks nothing on disk, whereas shipped_data_directory
 * looks for one folder itself and returns a single answer.
 */
#include "shipped/library_paths.h"

#include <sys/stat.h>

namespace orc {
namespace {

// Emptiness is tested before front(), which is undefined on an empty string.
bool usable(const std::optional<std::string>& directory) {
  return directory && !directory->empty() && directory->front() == '/';
}

}  // namespace

std::vector<std::string> library_paths(const std::optional<std::string>& program_directory,
                                       const std::string& file_name) {
  if (!usable(program_directory))
    return {std::string(KESTO_INSTALLED_MODULE_DIR) + "/" + file_name};
  return {*program_directory + "/" + file_name,
          *program_directory + "/../lib/kesto-grab/" + file_name};
}

std::string shipped_data_directory(const std::optional<std::string>& program_directory,
                                   const std::string& name) {
  if (!usable(program_directory)) return std::string(KESTO_INSTALLED_DATA_DIR) + "/" + name;
  // A portable folder keeps its data beside the program, as it keeps config/ and image/.
  const std::string beside = *program_directory + "/" + name;
  struct stat st;
  if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
  // Returned without a check, so this folder may not exist.
  return *program_directory + "/../share/kesto-grab/" + name;
}

}  // namespace orc
