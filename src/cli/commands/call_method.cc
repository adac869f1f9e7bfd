/*
 * Runs one catalogue call from the command line and prints the reply as indented JSON. The name,
 * argument count, time-out and options are checked before the settings are loaded, and images are
 * read last, so a mistyped command ends before any file or standard input is read for an image.
 * Only then is the client built and the row's function invoked.
 */
#include <cmath>
#include <iomanip>
#include <iostream>

#include "commands/catalogue.h"
#include "commands/commands.h"
#include "io/exit_status.h"
#include "io/input.h"
#include "io/service.h"

namespace cli {
int call_method(const std::string& config_path, const std::string& method,
                const std::vector<std::string>& options, const std::vector<std::string>& args,
                std::optional<double> timeout_ms, const zorv::ZorvOcr::Config& client) {
  const Method* m = find_method(method);
  if (m == nullptr) {
    complain("no call named \"" + method + "\" (kesto-ocr call --help lists them)");
    return kBadUsage;
  }
  // Later code relies on this: args and m->args are indexed together below, and the adapters
  // expect one entry for each kind.
  if (args.size() != m->args.size()) {
    complain("usage: kesto-ocr call " + usage(*m, true));
    return kBadUsage;
  }
  if (timeout_ms && !m->takes_timeout) {
    complain(std::string("--timeout-ms applies to tableRecognition only, not to ") + m->name);
    return kBadUsage;
  }

  // NaN and the infinities are valid doubles, so they need a test of their own.
  if (timeout_ms && !std::isfinite(*timeout_ms)) {
    complain("--timeout-ms takes a number of milliseconds");
    return kBadUsage;
  }

  CallInput input;
  if (timeout_ms) input.timeout_ms = *timeout_ms;
  if (!options.empty()) {
    zorv::OrderedMap fields;
    for (const std::string& option : options) {
      // Splits at the first "=": "a=b=c" sets a to "b=c", "a=" sets an empty value, and "=b" is
      // refused for want of a name.
      const auto eq = option.find('=');
      if (eq == std::string::npos || eq == 0) {
        complain("--option takes NAME=VALUE, got \"" + option.substr(0, eq) + "\"");
        return kBadUsage;
      }
      fields.set(option.substr(0, eq), option.substr(eq + 1));
    }
    input.options = std::move(fields);
  }

  const auto service = load_service(config_path, client);
  if (!service) return kBadUsage;

  for (std::size_t i = 0; i < args.size(); ++i) {
    if (m->args[i] != ArgKind::kImage) {
      input.args.push_back(args[i]);
      continue;
    }
    Input image = read_input(args[i]);
    if (image.status != Input::Status::kRead) {
      complain(input_problem(args[i], image));
      return kBadUsage;
    }
    input.args.push_back(std::move(image.bytes));
  }

  const auto& c = *service->credentials;
  zorv::ZorvOcr ocr(c.APP_ID, c.API_KEY, c.SECRET_KEY, service->client);
  const zorv::Json result = m->invoke(ocr, input);
  // Streamed, not built as one string first: the client bounds a reply's size and depth, and
  // the indented form of a large reply need not be held in memory a second time.
  std::cout << std::setw(2) << result << std::endl;
  // An error reply has already been printed in full, so standard output keeps the details while
  // the status reports the failure.
  if (result.is_object() && result.contains("error_code")) {
    complain(std::string(m->name) + ": the service answered with error_code " +
             result.at("error_code").dump(-1, ' ', false, zorv::Json::error_handler_t::replace));
    return kFailed;
  }
  return kSuccess;
}

}  // namespace cli
