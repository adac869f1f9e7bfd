#pragma once

#include <optional>
#include <string>

#include "settings/settings_document.h"

namespace settings {

// Which recogniser turns captures into text.
enum class EngineKind {
  kKesto,      // the Kesto cloud service, with the credentials of section "kesto"
  kLocal,      // PP-OCR on this machine: no account, nothing leaves it
  kTesseract,  // Tesseract on this machine, the local engine before PP-OCR
};

inline constexpr char kDefaultLanguages[] = "chi_sim+eng";

// Keys "engine" and "languages" of section "service".
struct EngineSettings {
  EngineKind engine = EngineKind::kKesto;  // no key: the service, as before the key existed
  std::string languages = kDefaultLanguages;
  // Set when "engine" holds a value that names no engine (or cannot be read); `engine` is then
  // the service, so the file behaves as one without the key.
  std::string problem;
};

EngineSettings read_engine_settings(const SettingsDocument& doc);

// "kesto", "local" or "tesseract", as written in the file and accepted by kesto-ocr --engine.
const char* engine_name(EngineKind engine);
// The engine a value names, case and surrounding blanks ignored; nullopt for anything else.
std::optional<EngineKind> parse_engine(const std::string& value);

}  // namespace settings
