/*
 * Puts the outcome of a recognition into words for standard error. The public function picks fixed
 * text by outcome; a service error goes to the helper, which decides by its code and message, and
 * an internal failure adds its error_msg in brackets. Nothing is printed here: the caller gets the
 * string, and an empty one means success.
 */
#include "failure_reason.h"

namespace cli {
namespace {

std::string service_error(const orc::Recognition& r) {
  if (!r.error_code) return "the service answered with an error";
  // The message is shown only for a client code that has one. A service code, or a client code
  // with an empty message, falls through to the line with the bare code.
  if (r.error_code->from_client() && !r.error_msg.empty()) {
    std::string line = r.error_code->text + ": " + r.error_msg;
    // Keeps the reason to one line: a message "timed\nout" comes out as "timed out".
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
  }
  return "the service answered with error_code " + r.error_code->as_written();
}

}  // namespace

std::string failure_reason(const orc::Recognition& r) {
  using Outcome = orc::Recognition::Outcome;
  switch (r.outcome) {
    case Outcome::kServiceError:
      return service_error(r);
    case Outcome::kUnusable:
      return "the service's reply holds no recognised lines";
    case Outcome::kNoModule:
      return "the recognition module kesto-engines.so is missing or cannot be loaded (standard "
             "output says where it was looked for); reinstall kesto-grab";
    case Outcome::kMisconfigured:
      return "the settings file's [service] keeps the service from being reached; nothing was "
             "sent";
    case Outcome::kInternalFailure:
      return "recognition failed inside kesto-ocr" +
             (r.error_msg.empty() ? std::string() : " (" + r.error_msg + ")") +
             "; nothing was wrong with the service's reply";
    case Outcome::kNoLanguageData:
      return "the local engine has no language data (install tesseract-ocr-chi-sim and "
             "tesseract-ocr-eng, or name installed ones in [service] languages)";
    case Outcome::kUnreadableImage:
      return "the local engine cannot read the image: it is damaged or cut short";
    case Outcome::kNotAnImage:
      return "not an image, or of a kind the local engine does not read (it reads PNG, JPEG, "
             "TIFF, WebP, GIF, BMP, PNM and JPEG 2000)";
    case Outcome::kImageTooLarge:
      return "the image has more pixels than the local engine reads; nothing was decoded";
    case Outcome::kTimedOut:
      return "the local engine gave up: the image is too large or too dense to read in time";
    case Outcome::kNoImage:
      return "the image is empty";
    case Outcome::kNoText:
      return "the local engine found no text";
    case Outcome::kCancelled:
      return "cancelled";
    // Success leaves the switch for the empty string below. There is no default label, so a
    // compiler that warns about switches can point out an outcome added later.
    case Outcome::kText:
      break;
  }
  return {};
}

}  // namespace cli
