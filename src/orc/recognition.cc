/*
 * Turns an image into laid-out text through the OCR client and reports a failure as the fixed
 * error message plus an outcome. recognise() picks the image, calls the client and hands its JSON
 * reply to assemble(), which checks the reply's shape before lay_out() joins the lines. An
 * exception derived from std::exception ends as kUnusable.
 */
#include "orc/recognition.h"

#include <exception>
#include <vector>

#include "common/read_file.h"
#include "line_joining.h"
#include "orc/get_content.h"

namespace orc {
namespace {

Recognition failure(Recognition::Outcome outcome, std::string error_code = {}) {
  return {outcome, kErrorMessage, std::move(error_code), {}};
}

}  // namespace

Recognition assemble(const zorv::Json& result, Layout layout) {
  if (!result.is_object()) return failure(Recognition::Outcome::kUnusable);
  // Looked for before words_result, so a reply holding both is a service error; the key's presence
  // alone decides, even when its value is null.
  const auto error = result.find("error_code");
  if (error != result.end()) {
    // dump() keeps the JSON form, so a text code keeps its quotes; the replace handler puts U+FFFD
    // for invalid UTF-8, where the default one would throw.
    Recognition r = failure(Recognition::Outcome::kServiceError,
                            error->dump(-1, ' ', false, zorv::Json::error_handler_t::replace));
    const auto message = result.find("error_msg");
    if (message != result.end() && message->is_string()) r.error_msg = message->get<std::string>();
    return r;
  }
  const auto words_result = result.find("words_result");
  if (words_result == result.end() || !words_result->is_array()) {
    return failure(Recognition::Outcome::kUnusable);
  }
  std::vector<std::string> lines;
  lines.reserve(words_result->size());
  for (const auto& element : *words_result) {
    // One malformed element voids the whole reply, so partial text is not returned.
    if (!element.is_object()) return failure(Recognition::Outcome::kUnusable);
    const auto words = element.find("words");
    if (words == element.end() || !words->is_string()) {
      return failure(Recognition::Outcome::kUnusable);
    }
    lines.push_back(words->get<std::string>());
  }
  return {Recognition::Outcome::kText, lay_out(lines, layout), {}, {}};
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
    // Checked before the client is built, so without an image no request goes out.
    if (!image) return failure(Recognition::Outcome::kNoImage);

    zorv::ZorvOcr ocr(APP_ID, API_KEY, SECRET_KEY, client);
    return assemble(is_precision ? ocr.basicAccurate(*image) : ocr.basicGeneral(*image), layout);
  } catch (const std::exception&) {
    // The display path must not take the program down; a failure shows as one.
    return failure(Recognition::Outcome::kUnusable);
  }
}

}  // namespace orc
