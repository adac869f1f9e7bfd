#include "orc/language_data.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace orc {
namespace {

// Only the languages whose data the folder lacks are named, each once, in the list's order.
TEST(LanguageData, NamesEachMissingLanguageAndItsPackage) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("kesto-tessdata-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "eng.traineddata") << "x";
  std::ofstream(folder / "chi_sim.traineddata") << "x";
  const struct {
    const char* languages;
    std::vector<std::string> missing;
  } cases[] = {
      {"chi_sim+eng", {}},
      {"chi_tra+eng", {"chi_tra"}},
      {"chi_tra+jpn", {"chi_tra", "jpn"}},
      {"eng++chi_sim", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(missing_languages(c.languages, folder.string()), c.missing) << c.languages;
  }
  // No such folder: left to Tesseract.
  EXPECT_TRUE(missing_languages("chi_tra", (folder / "none").string()).empty());
  fs::remove_all(folder);
  EXPECT_EQ(language_package("chi_tra"), "tesseract-ocr-chi-tra");
  EXPECT_EQ(language_package("eng"), "tesseract-ocr-eng");
}

}  // namespace
}  // namespace orc
