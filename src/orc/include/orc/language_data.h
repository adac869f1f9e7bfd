#pragma once

#include <string>
#include <vector>

namespace orc {

// The languages of a Tesseract "+"-joined list (chi_tra+eng) whose data is not in the folder the
// local engine reads: `data_dir`, else $TESSDATA_PREFIX, else Debian's tessdata folder. Empty
// also when that folder does not exist (another installation layout, left to Tesseract).
std::vector<std::string> missing_languages(const std::string& languages,
                                           const std::string& data_dir = {});

// The Debian package that holds a language's data: chi_tra -> tesseract-ocr-chi-tra.
std::string language_package(const std::string& language);

}  // namespace orc
