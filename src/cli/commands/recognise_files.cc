/*
 * Recognises a list of images with one engine and prints the text of each. Settings are loaded and
 * the engine chosen once, and a problem there ends the command before an image is read. After that
 * a bad file or a failed recognition is reported and the loop goes on, with the worst status
 * returned at the end.
 */
#include <algorithm>
#include <iostream>

#include "commands/commands.h"
#include "io/exit_status.h"
#include "io/failure_reason.h"
#include "io/input.h"
#include "io/settings_file.h"
#include "orc/engine_with_codes.h"
#include "orc/make_engine.h"

namespace cli {

int recognise_files(const std::string& config_path, const std::vector<std::string>& files,
                    bool accurate, std::optional<settings::EngineKind> engine, orc::Layout layout,
                    bool codes, const zorv::ZorvOcr::Config& client) {
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, config_path)) {
    complain(*failed);
    return kBadUsage;
  }
  const orc::EngineChoice choice = orc::make_engine(doc, config_path, engine, client);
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

  // One reader serves all the files; whether codes are read is set on each job.
  const std::shared_ptr<orc::Engine> reader = orc::engine_with_codes(choice.engine);
  // Used only to word a failure below.
  const std::string languages = settings::read_engine_settings(doc).languages;
  int status = kSuccess;
  bool first = true;
  for (const std::string& file : files) {
    const std::string name = input_name(file);
    Input input = read_input(file);
    // An empty input can be read without error, so it is tested separately and never reaches the
    // engine.
    if (input.status != Input::Status::kRead || input.bytes.empty()) {
      const std::string problem = input.status != Input::Status::kRead ? input_problem(file, input)
                                  : is_stdin(file)
                                      ? "no image on standard input"
                                      : name + " is empty (0 bytes): no image to recognise";
      complain(problem);
      // Keeps the larger status, so a later success cannot hide an earlier problem; this relies on
      // worse statuses having larger numbers.
      status = std::max<int>(status, kBadUsage);
      continue;
    }
    orc::Job job;
    job.png = std::move(input.bytes);
    job.quality = accurate ? orc::Quality::kAccurate : orc::Quality::kStandard;
    job.layout = layout;
    job.codes = codes;
    const orc::Recognition r = reader->recognise(job);
    // A skipped file gets no header and leaves first as it was, so the output never begins with a
    // blank line.
    if (files.size() > 1) std::cout << (first ? "" : "\n") << "==> " << name << " <==\n";
    first = false;
    // Printed before the result is checked, so any text that came with a failure is still shown.
    std::cout << r.text << std::endl;
    if (!r.ok()) {
      complain(name + ": " + failure_reason(r, languages, choice.kind));
      status = std::max<int>(status, kFailed);
    }
  }
  return status;
}

}  // namespace cli
