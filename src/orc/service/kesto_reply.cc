#include <climits>
#include <exception>
#include <vector>

#include "common/read_file.h"
#include "line_joining.h"
#include "orc/get_content.h"

namespace orc {
namespace {

// The service's codes are integers; the client's own are texts "SDK1xx". Anything else is kept
// as written, so that a message can still show it.
ServiceErrorCode error_code_of(const zorv::Json& code) {
  const bool too_large =
      code.is_number_unsigned() &&
      code.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX);
  if (code.is_number_integer() && !too_large) {
    return ServiceErrorCode::of_number(code.get<long long>());
  }
  if (code.is_string()) return ServiceErrorCode::of_text(code.get<std::string>());
  return ServiceErrorCode::of_other(
      code.dump(-1, ' ', false, zorv::Json::error_handler_t::replace));
}

}  // namespace

Recognition assemble(const zorv::Json& result, Layout layout) {
  if (!result.is_object()) return Recognition::unusable_reply();
  const auto error = result.find("error_code");
  if (error != result.end()) {
    const auto message = result.find("error_msg");
    return Recognition::service_error(
        error_code_of(*error),
        message != result.end() && message->is_string() ? message->get<std::string>() : "");
  }
  const auto words_result = result.find("words_result");
  if (words_result == result.end() || !words_result->is_array()) {
    return Recognition::unusable_reply();
  }
  std::vector<std::string> lines;
  lines.reserve(words_result->size());
  for (const auto& element : *words_result) {
    if (!element.is_object()) return Recognition::unusable_reply();
    const auto words = element.find("words");
    if (words == element.end() || !words->is_string()) return Recognition::unusable_reply();
    lines.push_back(words->get<std::string>());
  }
  return Recognition::recognised(lay_out(lines, layout));
}

Recognition recognise(const std::string& APP_ID, const std::string& API_KEY,
                      const std::string& SECRET_KEY, const std::optional<std::string>& img_path,
                      const std::optional<std::string>& img_byte, bool is_precision,
                      const zorv::ZorvOcr::Config& client, Layout layout) {
  try {
    std::optional<std::string> image;
    if (img_byte && !img_byte->empty()) {
      image = img_byte;
    } else if (img_path) {
      image = common::read_file(*img_path);
    }
    if (!image) return Recognition::failure(Recognition::Outcome::kNoImage, kErrorMessage);

    zorv::ZorvOcr ocr(APP_ID, API_KEY, SECRET_KEY, client);
    return assemble(is_precision ? ocr.basicAccurate(*image) : ocr.basicGeneral(*image), layout);
  } catch (const std::exception& e) {
    // The display path must not take the program down; a failure shows as one. The client
    // throws nothing across its surface, so this is memory or a fault of this program.
    return Recognition::internal_failure(e.what());
  }
}

}  // namespace orc
