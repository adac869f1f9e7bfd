/*
 * Holds one table of the settings the program accepts and answers questions from it: whether a
 * section or key exists, which choice a value names, and how to describe a key in help text. Each
 * row gives the section, key, permitted values, default, a wording for free text and who reads the
 * key. The lookups scan that table from the top, so a new row is enough for them to know a new
 * setting.
 */
#include "settings/settings_keys.h"

#include "common/text.h"

namespace settings {

// Built on first use and kept until the program ends, so the pointers find_key returns into it
// stay usable.
const std::vector<KeyInfo>& settings_keys() {
  static const std::vector<KeyInfo> keys = {
      {"kesto", "app_id", {}, "", "any text", "the Kesto engine: the account it signs in with"},
      {"kesto", "api_key", {}, "", "any text", "the Kesto engine: the account's API key"},
      {"kesto", "secret_key", {}, "", "any text", "the Kesto engine: the account's secret key"},
      {"default", "app_id", {}, "", "any text", "the dialog's 恢复默认, copied into [kesto]"},
      {"default", "api_key", {}, "", "any text", "the dialog's 恢复默认, copied into [kesto]"},
      {"default", "secret_key", {}, "", "any text", "the dialog's 恢复默认, copied into [kesto]"},
      // An absent engine is the service, as in files written before the key existed.
      {"service",
       "engine",
       {"kesto", "local", "tesseract"},
       "kesto",
       "",
       "every recognition: which engine reads captures"},
      {"service",
       "languages",
       {},
       "chi_sim+eng",
       "Tesseract language names joined by +",
       "the local engine"},
      {"service",
       "base_url",
       {},
       "",
       "an https address, or http to this machine only (empty: the production service)",
       "the Kesto engine"},
      {"service",
       "ca_file",
       {},
       "",
       "a PEM file (relative to the settings file's folder)",
       "the Kesto engine: authorities trusted besides the system's"},
      {"display",
       "layout",
       {"paragraphs", "lines"},
       "paragraphs",
       "",
       "the main window and kesto-ocr: lines joined into paragraphs or kept"},
      {"display",
       "auto_copy",
       {"false", "true"},
       "false",
       "",
       "the main window: every result put on the clipboard"},
      {"display",
       "codes",
       {"true", "false"},
       "true",
       "",
       "the main window: QR codes and barcodes in a capture decoded too"},
  };
  return keys;
}

// Folds the case of the key but not of the section: APP_ID finds app_id, while section Kesto does
// not match kesto. Keys in the table must therefore be written in lower case.
const KeyInfo* find_key(const std::string& section, const std::string& key) {
  const std::string folded = common::ascii_lower(key);
  for (const KeyInfo& info : settings_keys()) {
    if (section == info.section && folded == info.key) return &info;
  }
  return nullptr;
}

bool is_known_section(const std::string& section) {
  for (const KeyInfo& info : settings_keys()) {
    if (section == info.section) return true;
  }
  return false;
}

// Trims and folds the value first, so " Lines " gives 1 for layout. A free-text key lists no
// values and gives -1 for any input.
int choice_index(const KeyInfo& info, const std::string& value) {
  const std::string folded = common::ascii_lower(std::string(common::trim(value)));
  for (std::size_t i = 0; i < info.values.size(); ++i) {
    if (folded == info.values[i]) return static_cast<int>(i);
  }
  return -1;
}

std::string allowed_text(const KeyInfo& info) {
  if (info.values.empty()) return info.free_text;
  std::string text;
  // Three values join as "kesto, local or tesseract", two as "false or true".
  for (std::size_t i = 0; i < info.values.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == info.values.size() ? " or " : ", ");
    text += info.values[i];
  }
  return text;
}

std::string key_help_line(const KeyInfo& info) {
  std::string line = std::string("[") + info.section + "] " + info.key;
  line += "  " + allowed_text(info);
  // An empty default is left out of the line.
  if (*info.default_value) line += std::string(" (default ") + info.default_value + ")";
  return line + ": " + info.read_by;
}

}  // namespace settings
