/*
 * Recognises a list of images one after another, printing texts on standard output and reasons for
 * failure on standard error. The settings and the engine are prepared once, and a problem there
 * ends the run before any image is read. After that a bad file costs only itself: the loop goes
 * on, and the exit status remembers the worst result.
 */
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "exit_status.h"
#include "input.h"
#include "orc/make_engine.h"
#include "orc/recognition.h"
#include "service.h"
#include "settings_file.h"

namespace cli {
namespace {

// The client's own failures (texts "SDK...") say what went wrong in their error_msg, which
// holds no secret; the service's own message is its business and is not repeated.
std::string service_error(const orc::Recognition& r) {
  // The code is held as JSON text, so a string code still has its quotes. rfind with position 0
  // tests the prefix only; substr then drops the first and last character, and the eight
  // characters of "SDK108" in quotes become the six of SDK108.
  if (r.error_code.rfind("\"SDK", 0) == 0 && !r.error_msg.empty()) {
    std::string line = r.error_code.substr(1, r.error_code.size() - 2) + ": " + r.error_msg;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
  }
  return "the service answered with error_code " + r.error_code;
}

// Why a recognition failed, for standard error; empty for success.
std::string failure_reason(const orc::Recognition& r) {
  using Outcome = orc::Recognition::Outcome;
  switch (r.outcome) {
    case Outcome::kServiceError:
      return service_error(r);
    case Outcome::kUnusable:
      return "the service's reply holds no recognised lines";
    case Outcome::kNoLanguageData:
      // The engine's own text names what is missing, and for PP-OCR there is no package of it.
      return "the local engine has no language data: " + r.text;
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
    case Outcome::kText:
      // Success leaves the switch and yields the empty string.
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
  // The three problem strings are checked before the loop, which uses choice.engine without
  // testing it. A new kind of problem needs its own check here too.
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

  int status = kSuccess;
  bool first = true;
  for (const std::string& file : files) {
    const std::string name = input_name(file);
    Input input = read_input(file);
    // An empty file is read successfully, so its size has to be tested as well as the status.
    if (input.status != Input::Status::kRead || input.bytes.empty()) {
      const std::string problem = input.status != Input::Status::kRead ? input_problem(file, input)
                                  : is_stdin(file) ? "no image on standard input"
                                                   : name + " is empty";
      complain(problem);
      // The larger status wins: a failed recognition (1) followed by an unreadable file (2) ends
      // with 2, and a later failure does not lower it. The explicit int is needed because the
      // arguments are an int and an enum.
      status = std::max<int>(status, kBadUsage);
      continue;
    }
    orc::Job job;
    job.png = std::move(input.bytes);
    job.quality = accurate ? orc::Quality::kAccurate : orc::Quality::kStandard;
    job.layout = layout;
    const orc::Recognition r = choice.engine->recognise(job);
    // A header appears only when several files were given, with a blank line between results.
    // first is cleared here and not for skipped files, so the first header printed has no blank
    // line above it even if earlier inputs were unreadable.
    if (files.size() > 1) std::cout << (first ? "" : "\n") << "==> " << name << " <==\n";
    first = false;
    // Printed for failures as well: the engine's own text goes to standard output and the English
    // reason to standard error.
    std::cout << r.text << std::endl;
    if (!r.ok()) {
      complain(name + ": " + failure_reason(r));
      status = std::max<int>(status, kFailed);
    }
  }
  return status;
}

}  // namespace cli
