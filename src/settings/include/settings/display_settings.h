#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_document.h"

namespace settings {

// Optional section "display": how the main window shows recognised text and hands it on.
inline constexpr char kDisplaySection[] = "display";
inline constexpr char kLayoutKey[] = "layout";       // "paragraphs" (default) or "lines"
inline constexpr char kAutoCopyKey[] = "auto_copy";  // "false" (default) or "true"
inline constexpr char kCodesKey[] = "codes";         // "true" (default) or "false"

struct DisplaySettings {
  enum class Layout { kParagraphs, kLines };
  Layout layout = Layout::kParagraphs;
  bool auto_copy = false;
  bool codes = true;  // QR codes and barcodes are read, their contents before the text

  // A key whose value was read as its default although the file sets one.
  struct Ignored {
    std::string key;                   // kLayoutKey, kAutoCopyKey or kCodesKey
    std::optional<std::string> value;  // the value, or nullopt when it could not be read
    std::string why;                   // one line, in English, without the value
  };
  std::vector<Ignored> ignored;
};

// The settings of section "display". A missing section or key gives the default; so does a value
// the program does not know or cannot read, which is then listed in `ignored`. Values are
// compared without regard to ASCII case.
DisplaySettings read_display_settings(const SettingsDocument& doc);

// The value the file holds for each choice, as the settings dialog writes it.
const char* layout_text(DisplaySettings::Layout layout);
const char* auto_copy_text(bool auto_copy);
const char* codes_text(bool codes);
const char* default_text(const std::string& key);  // of a display key; "" for any other key

}  // namespace settings
