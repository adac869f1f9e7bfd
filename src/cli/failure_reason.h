#pragma once

#include <string>

#include "orc/recognition.h"
#include "settings/engine_settings.h"

namespace cli {

// Why a recognition failed, in one English line for standard error; empty for success. The
// client's own failures say what happened on this side with the code in brackets; the service's
// errors keep its own words. Missing language data names which of `languages` is missing.
std::string failure_reason(const orc::Recognition& r,
                           const std::string& languages = settings::kDefaultLanguages);

}  // namespace cli
