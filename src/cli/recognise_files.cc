#include <algorithm>
#include <iostream>

#include "commands.h"
#include "exit_status.h"
#include "input.h"
#include "orc/language_data.h"
#include "orc/make_engine.h"
#include "orc/recognition.h"
#include "service.h"
#include "settings_file.h"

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
  if (r.error_code.rfind("\"SDK", 0) == 0) {
    const std::string code = r.error_code.substr(1, r.error_code.size() - 2);
    return one_line(r.error_msg.empty() ? client_failure(code) : r.error_msg) + " [" + code + "]";
  }
  std::string line = "the service answered with error_code " + r.error_code;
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

// Why a recognition failed, for standard error; empty for success.
std::string failure_reason(const orc::Recognition& r, const std::string& languages) {
  using Outcome = orc::Recognition::Outcome;
  switch (r.outcome) {
    case Outcome::kServiceError:
      return service_error(r);
    case Outcome::kUnusable:
      return "the service's reply holds no recognised lines";
    case Outcome::kNoLanguageData:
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

}  // namespace

int recognise_files(const std::string& config_path, const std::vector<std::string>& files,
                    bool accurate, std::optional<settings::EngineKind> engine, orc::Layout layout) {
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, config_path)) {
    complain(*failed);
    return kBadUsage;
  }
  const orc::EngineChoice choice = orc::make_engine(doc, config_path, engine, client_options());
  if (!choice.settings_problem.empty()) {
    complain(choice.settings_problem + " in " + config_path + " (or give --engine)");
    return kBadUsage;
  }
  if (!choice.service_problem.empty()) {
    complain(choice.service_problem + " in " + config_path);
    return kBadUsage;
  }
  if (!choice.credentials_problem.empty()) {
    complain("no credentials in " + config_path + ": " + choice.credentials_problem);
    return kBadUsage;
  }

  const std::string languages = settings::read_engine_settings(doc).languages;
  int status = kSuccess;
  bool first = true;
  for (const std::string& file : files) {
    const std::string name = input_name(file);
    Input input = read_input(file);
    if (input.status != Input::Status::kRead || input.bytes.empty()) {
      const std::string problem = input.status != Input::Status::kRead ? input_problem(file, input)
                                  : is_stdin(file)
                                      ? "no image on standard input"
                                      : name + " is empty (0 bytes): no image to recognise";
      complain(problem);
      status = std::max<int>(status, kBadUsage);
      continue;
    }
    orc::Job job;
    job.png = std::move(input.bytes);
    job.quality = accurate ? orc::Quality::kAccurate : orc::Quality::kStandard;
    job.layout = layout;
    const orc::Recognition r = choice.engine->recognise(job);
    if (files.size() > 1) std::cout << (first ? "" : "\n") << "==> " << name << " <==\n";
    first = false;
    std::cout << r.text << std::endl;
    if (!r.ok()) {
      complain(name + ": " + failure_reason(r, languages));
      status = std::max<int>(status, kFailed);
    }
  }
  return status;
}

}  // namespace cli
