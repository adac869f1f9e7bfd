#pragma once

#include <string>

namespace cli {

enum ExitStatus : int {
  kSuccess = 0,
  kFailed = 1,    // the service answered with error_code, or sent no usable recognition
  kBadUsage = 2,  // bad arguments, an unreadable input or settings file, a refused setting
};

// One line on standard error, prefixed with the program's name. Never pass a secret.
void complain(const std::string& message);

}  // namespace cli
