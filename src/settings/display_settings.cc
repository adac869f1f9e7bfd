/*
 * Turns the display section of a settings document into typed choices, and checks single values
 * before they are accepted. Both paths rest on one table of permitted values per key, in which
 * position carries meaning: index 0 is the default. Reading never fails as a whole: a value that
 * cannot be used falls back to its default and is recorded in the result's ignored list with a
 * reason.
 */
#include "settings/display_settings.h"

#include "common/text.h"
#include "settings/service_settings.h"

namespace settings {
namespace {

// The values a display key takes, the default first; nullptr for any other key.
const std::vector<std::string>* known_values(const std::string& key) {
  static const std::vector<std::string> layouts = {"paragraphs", "lines"};
  static const std::vector<std::string> booleans = {"false", "true"};
  // The order differs from the list above because this key defaults to true; the reader below
  // compares indexes, so reordering a list changes both the default and the meaning.
  static const std::vector<std::string> true_first = {"true", "false"};
  const std::string k = common::ascii_lower(key);
  if (k == kLayoutKey) return &layouts;
  if (k == kAutoCopyKey) return &booleans;
  if (k == kCodesKey) return &true_first;
  return nullptr;
}

// The index of `value` among the key's values, or -1.
int value_index(const std::vector<std::string>& values, const std::string& value) {
  // Only the given value is lowered, so the table entries must be lower case themselves: "Lines"
  // gives 1.
  const std::string v = common::ascii_lower(value);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == v) return static_cast<int>(i);
  }
  return -1;
}

// Names the values that are known, not the one given: messages never show a value.
std::string unknown_value(const std::string& key) {
  // The key must be a known one, since the pointer is not checked.
  const auto& values = *known_values(key);
  std::string why = "[display] " + common::ascii_lower(key) + " takes only ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Two values give "paragraphs or lines"; three would give "a, b or c".
    why += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
  }
  return why;
}

}  // namespace

DisplaySettings read_display_settings(const SettingsDocument& doc) {
  DisplaySettings display;
  // Without the section, values under DEFAULT are not consulted either.
  if (!doc.has_section(kDisplaySection)) return display;
  // The choice for one key: the index of its value, 0 (the default) when absent or unusable.
  const auto choice = [&](const char* key) {
    const auto& values = *known_values(key);
    // A key absent from both places is no error, so nothing is recorded.
    if (!doc.raw(kDisplaySection, key) && !doc.raw("DEFAULT", key)) return 0;
    std::string why;
    const auto value = doc.get(kDisplaySection, key, &why);
    if (!value) {
      display.ignored.push_back({key, std::nullopt, why});
      return 0;
    }
    const int index = value_index(values, *value);
    if (index < 0) {
      display.ignored.push_back({key, *value, unknown_value(key)});
      return 0;
    }
    return index;
  };
  display.layout = choice(kLayoutKey) == 1 ? DisplaySettings::Layout::kLines
                                           : DisplaySettings::Layout::kParagraphs;
  display.auto_copy = choice(kAutoCopyKey) == 1;
  display.codes = choice(kCodesKey) == 0;
  return display;
}

const char* layout_text(DisplaySettings::Layout layout) {
  return layout == DisplaySettings::Layout::kLines ? "lines" : "paragraphs";
}

const char* auto_copy_text(bool auto_copy) { return auto_copy ? "true" : "false"; }

const char* codes_text(bool codes) { return codes ? "true" : "false"; }

// The pointer stays valid because the lists are static; an unknown key gives an empty string.
const char* default_text(const std::string& key) {
  const auto* values = known_values(key);
  return values ? values->front().c_str() : "";
}

// Returns the reason for refusal, or nullopt to accept, which includes unknown display keys.
std::optional<std::string> refuse_value(const std::string& section, const std::string& key,
                                        const std::string& value) {
  if (section == "service" && common::ascii_lower(key) == "base_url") return refuse_base_url(value);
  if (section != kDisplaySection) return std::nullopt;
  const auto* values = known_values(key);
  if (!values || value_index(*values, value) >= 0) return std::nullopt;
  return unknown_value(key);
}

}  // namespace settings
