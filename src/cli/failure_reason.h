#pragma once

#include <string>

#include "orc/recognition.h"

namespace cli {

// Why a recognition failed, in one English line for standard error; empty for success. Never
// repeats the service's own error_msg, only the client's (texts "SDK..."), which hold no secret.
std::string failure_reason(const orc::Recognition& r);

}  // namespace cli
