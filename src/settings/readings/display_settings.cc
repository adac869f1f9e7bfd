#include "settings/display_settings.h"

#include "settings/settings_check.h"
#include "settings/settings_keys.h"

namespace settings {
namespace {

// The key's entry in the key table; every display key the readers ask for is there.
const KeyInfo& display_key(const std::string& key) { return *find_key(kDisplaySection, key); }

}  // namespace

DisplaySettings read_display_settings(const SettingsDocument& doc) {
  DisplaySettings display;
  if (!doc.has_section(kDisplaySection)) return display;
  // The choice for one key: the index of its value, 0 (the default) when absent or unusable.
  const auto choice = [&](const char* key) {
    const KeyInfo& info = display_key(key);
    if (!doc.raw(kDisplaySection, key) && !doc.raw("DEFAULT", key)) return 0;
    std::string why;
    const auto value = doc.get(kDisplaySection, key, &why);
    if (!value) {
      display.ignored.push_back({key, std::nullopt, why});
      return 0;
    }
    const int index = choice_index(info, *value);
    if (index < 0) {
      display.ignored.push_back({key, *value, *refuse_value(kDisplaySection, key, *value)});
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
  return display_key(kLayoutKey).values[layout == DisplaySettings::Layout::kLines ? 1 : 0];
}

const char* auto_copy_text(bool auto_copy) {
  return display_key(kAutoCopyKey).values[auto_copy ? 1 : 0];
}

const char* codes_text(bool codes) { return display_key(kCodesKey).values[codes ? 0 : 1]; }

const char* default_text(const std::string& key) {
  const KeyInfo* info = find_key(kDisplaySection, key);
  return info ? info->default_value : "";
}

}  // namespace settings
