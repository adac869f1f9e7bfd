/*
 * Reads the engine and language settings out of a document and maps engine names to EngineKind and
 * back. A value that cannot be used does not stop the reading: read_engine_settings keeps the
 * default engine and describes the trouble in problem.
 */
#include "engine_settings.h"

#include <cctype>

namespace settings {
namespace {

constexpr char kServiceSection[] = "service";

std::string trimmed_lower(const std::string& value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(value[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(value[end - 1]))) --end;
  std::string out = value.substr(begin, end - begin);
  // The cast keeps bytes above 127 from reaching std::tolower as negative numbers, which is
  // undefined behaviour.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const char* engine_name(EngineKind engine) {
  return engine == EngineKind::kLocal ? "local" : "kesto";
}

std::optional<EngineKind> parse_engine(const std::string& value) {
  const std::string name = trimmed_lower(value);
  if (name == "kesto") return EngineKind::kKesto;
  if (name == "local") return EngineKind::kLocal;
  return std::nullopt;
}

EngineSettings read_engine_settings(const SettingsDocument& doc) {
  EngineSettings settings;
  if (!doc.has_section(kServiceSection)) return settings;
  // Tells an absent engine, which silently keeps the default, from one that is present but that
  // get cannot deliver.
  if (doc.raw(kServiceSection, "engine") || doc.raw("DEFAULT", "engine")) {
    std::string why;
    const auto value = doc.get(kServiceSection, "engine", &why);
    if (!value) {
      settings.problem = "[service] engine cannot be read: " + why;
    } else if (const auto engine = parse_engine(*value)) {
      settings.engine = *engine;
    } else {
      settings.problem = "[service] engine = " + *value + " names no engine (kesto or local)";
    }
  }
  const std::string languages = doc.get(kServiceSection, "languages").value_or("");
  // Trimming serves only this test for blank text; the value is stored as get returned it.
  if (!trimmed_lower(languages).empty()) settings.languages = languages;
  return settings;
}

}  // namespace settings
