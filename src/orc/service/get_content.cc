/*
 * Reduces a recognition to its text: the outcome and error details are dropped, so a failure
 * reaches the caller only as kErrorMessage in the text's place.
 */
#include "orc/get_content.h"

#include "orc/recognition.h"

namespace orc {

std::string get_content(const std::string& APP_ID, const std::string& API_KEY,
                        const std::string& SECRET_KEY, const std::optional<std::string>& img_path,
                        const std::optional<std::string>& img_byte, bool is_precision,
                        const zorv::ZorvOcr::Config& client) {
  return recognise(APP_ID, API_KEY, SECRET_KEY, img_path, img_byte, is_precision, client).text;
}

}  // namespace orc
