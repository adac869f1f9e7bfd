/*
 * Turns the [service] section into an engine choice and a languages string. read_engine_settings
 * takes the engine's text from the document and parse_engine maps it to an engine by its position
 * in the key table, so reordering the table's values means changing the switch too. A value that
 * is unreadable or unknown leaves the default engine and puts the reason in problem.
 */
#include "settings/engine_settings.h"

#include "common/text.h"
#include "settings/settings_check.h"
#include "settings/settings_keys.h"

namespace settings {
namespace {

constexpr char kServiceSection[] = "service";

std::string trimmed_lower(const std::string& value) {
  return common::ascii_lower(std::string(common::trim(value)));
}

}  // namespace

const char* engine_name(EngineKind engine) {
  switch (engine) {
    case EngineKind::kLocal:
      return "local";
    case EngineKind::kTesseract:
      return "tesseract";
    case EngineKind::kKesto:
      break;
  }
  return "kesto";
}

std::optional<EngineKind> parse_engine(const std::string& value) {
  // The table's values in order: kesto, local (PP-OCR), tesseract.
  switch (choice_index(*find_key(kServiceSection, "engine"), value)) {
    case 0:
      return EngineKind::kKesto;
    case 1:
      return EngineKind::kLocal;
    case 2:
      return EngineKind::kTesseract;
    default:
      return std::nullopt;
  }
}

EngineSettings read_engine_settings(const SettingsDocument& doc) {
  EngineSettings settings;
  if (!doc.has_section(kServiceSection)) return settings;
  if (doc.raw(kServiceSection, "engine") || doc.raw("DEFAULT", "engine")) {
    std::string why;
    const auto value = doc.get(kServiceSection, "engine", &why);
    if (!value) {
      settings.problem = "[service] engine cannot be read: " + why;
    } else if (const auto engine = parse_engine(*value)) {
      settings.engine = *engine;
    } else {
      settings.problem = *refuse_value(kServiceSection, "engine", *value);
    }
  }
  const std::string languages = doc.get(kServiceSection, "languages").value_or("");
  // Trimming only serves to recognise a blank value, which keeps the default; any other text is
  // stored just as it was read.
  if (!trimmed_lower(languages).empty()) settings.languages = languages;
  return settings;
}

}  // namespace settings
