#include "io/failure_reason.h"

#include <utility>
#include <vector>

#include "orc/language_data.h"

namespace cli {
namespace {

// What happened on this side for each of the client's own codes ("SDK..."): nothing answered,
// so the line must not say the service did.
const char* client_failure(const std::string& code) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"SDK101", "could not connect to the service"},
      {"SDK102", "the secure (TLS) connection to the service failed"},
      {"SDK103", "the request failed on this side"},
      {"SDK104", "the service's reply could not be read"},
      {"SDK105", "the service's token reply could not be used"},
      {"SDK106", "the service's reply is not a JSON object"},
      {"SDK107", "the service's reply is too large"},
      {"SDK108", "timed out waiting for the service"},
      {"SDK109", "the request was cancelled"},
  };
  for (const auto& [known, what] : kinds) {
    if (code == known) return what;
  }
  return "the client failed";
}

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// A client failure says what happened here, its own detail when it has one, the code in
// brackets; a service error keeps the service's own words. Neither holds a secret: the client
// scrubs its messages, and the service does not know the secret key.
std::string service_error(const orc::Recognition& r) {
  if (!r.error_code) return "the service answered with an error";
  if (r.error_code->from_client()) {
    const std::string& code = r.error_code->text;
    return one_line(r.error_msg.empty() ? client_failure(code) : r.error_msg) + " [" + code + "]";
  }
  std::string line = "the service answered with error_code " + r.error_code->as_written();
  if (!r.error_msg.empty()) line += ": " + one_line(r.error_msg);
  return line;
}

// The missing languages of `languages` and the packages that bring them.
std::string no_language_data(const std::string& languages) {
  std::vector<std::string> missing = orc::missing_languages(languages);
  if (missing.empty()) missing = orc::missing_languages(languages, "/");
  std::string named, packages;
  for (const std::string& language : missing) {
    named += (named.empty() ? "" : ", ") + language;
    packages += (packages.empty() ? "" : " ") + orc::language_package(language);
  }
  return "the local engine has no language data for " + named + " (install " + packages +
         ", or name installed ones in [service] languages)";
}

}  // namespace

std::string failure_reason(const orc::Recognition& r, const std::string& languages,
                           settings::EngineKind engine) {
  using Outcome = orc::Recognition::Outcome;
  switch (r.outcome) {
    case Outcome::kServiceError:
      return service_error(r);
    case Outcome::kUnusable:
      return "the service's reply holds no recognised lines";
    case Outcome::kNoModule:
      return "the recognition module (kesto-engines.so or kesto-engine-local.so) is missing or "
             "cannot be loaded (standard output says where it was looked for); reinstall "
             "kesto-grab";
    case Outcome::kMisconfigured:
      return "the settings file's [service] keeps the service from being reached; nothing was "
             "sent";
    case Outcome::kInternalFailure:
      return "recognition failed inside kesto-ocr" +
             (r.error_msg.empty() ? std::string() : " (" + r.error_msg + ")") +
             "; nothing was wrong with the service's reply";
    case Outcome::kNoLanguageData:
      if (engine == settings::EngineKind::kLocal) return "the local engine cannot run: " + r.text;
      return no_language_data(languages);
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
      return "empty (0 bytes): no image to recognise";
    case Outcome::kNoText:
      return "the local engine found no text";
    case Outcome::kCancelled:
      return "cancelled";
    case Outcome::kText:
      break;
  }
  return {};
}

}  // namespace cli
