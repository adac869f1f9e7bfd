#pragma once

#include <string>

#include "orc/recognition.h"
#include "settings/engine_settings.h"

namespace cli {

// Why a recognition failed, in one English line for standard error; empty for success. The
// client's own failures say what happened on this side with the code in brackets; the service's
// errors keep its own words. Missing language data names which of `languages` is missing for
// the Tesseract engine; PP-OCR's own text already names the files it lacks.
std::string failure_reason(const orc::Recognition& r,
                           const std::string& languages = settings::kDefaultLanguages,
                           settings::EngineKind engine = settings::EngineKind::kTesseract);

}  // namespace cli
