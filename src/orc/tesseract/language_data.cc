/*
 * Finds which languages of a plus-separated list have no .traineddata file, and names the package
 * for a language. The folder given wins over TESSDATA_PREFIX, which wins over the fixed path.
 */
#include "orc/language_data.h"

#include <cstdlib>
#include <filesystem>

#include "common/text.h"

namespace orc {

std::vector<std::string> missing_languages(const std::string& languages,
                                           const std::string& data_dir) {
  namespace fs = std::filesystem;
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  const fs::path folder = !data_dir.empty()   ? fs::path(data_dir)
                          : prefix != nullptr ? fs::path(prefix)
                                              : fs::path("/usr/share/tesseract-ocr/5/tessdata");
  std::vector<std::string> missing;
  std::error_code error;
  // An absent folder gives the same empty result as nothing missing, so empty does not prove that
  // the data is there.
  if (!fs::is_directory(folder, error)) return missing;
  std::size_t begin = 0;
  // In "a+b" begin goes 0, 2, 4 and stops past the size of 3. Empty pieces, as in "eng++chi_sim",
  // are skipped.
  while (begin <= languages.size()) {
    std::size_t end = languages.find('+', begin);
    if (end == std::string::npos) end = languages.size();
    const std::string language = languages.substr(begin, end - begin);
    if (!language.empty() && !fs::exists(folder / (language + ".traineddata"), error)) {
      missing.push_back(language);
    }
    begin = end + 1;
  }
  return missing;
}

std::string language_package(const std::string& language) {
  std::string name = common::ascii_lower(language);
  // Debian package names have no underscores, so chi_tra becomes chi-tra.
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return "tesseract-ocr-" + name;
}

}  // namespace orc
