#include <algorithm>
#include <iostream>

#include "commands.h"
#include "exit_status.h"
#include "input.h"
#include "recognition.h"
#include "service.h"

namespace cli {
namespace {

// The client's own failures (texts "SDK...") say what went wrong in their error_msg, which
// holds no secret; the service's own message is its business and is not repeated.
std::string error_line(const orc::Recognition& r) {
  if (r.error_code.rfind("\"SDK", 0) == 0 && !r.error_msg.empty()) {
    std::string line = r.error_code.substr(1, r.error_code.size() - 2) + ": " + r.error_msg;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
  }
  return "the service answered with error_code " + r.error_code;
}

}  // namespace

int recognise_files(const std::string& config_path, const std::vector<std::string>& files,
                    bool accurate) {
  const auto service = load_service(config_path);
  if (!service) return kBadUsage;
  const auto& c = service->credentials;

  int status = kSuccess;
  bool first = true;
  for (const std::string& file : files) {
    const std::string name = input_name(file);
    orc::Recognition r;
    if (is_stdin(file)) {
      // Empty input falls through to "no image", like an unreadable file.
      const auto bytes = read_input(file);
      r = orc::recognise(c.APP_ID, c.API_KEY, c.SECRET_KEY, std::nullopt,
                         bytes.value_or(std::string()), accurate, service->client);
    } else {
      r = orc::recognise(c.APP_ID, c.API_KEY, c.SECRET_KEY, file, std::nullopt, accurate,
                         service->client);
    }
    if (r.outcome == orc::Recognition::Outcome::kNoImage) {
      complain(is_stdin(file) ? "no image on standard input" : "cannot read " + name);
      status = std::max<int>(status, kBadUsage);
      continue;
    }
    if (files.size() > 1) std::cout << (first ? "" : "\n") << "==> " << name << " <==\n";
    first = false;
    std::cout << r.text << std::endl;
    if (r.outcome == orc::Recognition::Outcome::kServiceError) {
      complain(name + ": " + error_line(r));
    } else if (r.outcome == orc::Recognition::Outcome::kUnusable) {
      complain(name + ": the service's reply holds no recognised lines");
    }
    if (!r.ok()) status = std::max<int>(status, kFailed);
  }
  return status;
}

}  // namespace cli
