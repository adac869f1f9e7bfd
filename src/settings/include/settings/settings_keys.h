#pragma once

#include <string>
#include <vector>

namespace settings {

// One key the program reads from the settings file. This table is the one list of them: the
// readers, the dialog, `kesto-ocr config set` and `config --help` all take sections, keys,
// values and defaults from it.
struct KeyInfo {
  const char* section;
  const char* key;  // lower case, as the document stores it
  // The values a choice takes, compared without regard to ASCII case; empty for free text.
  std::vector<const char*> values;
  // What the program uses when the file leaves the key out ("" when nothing, or the production
  // service).
  const char* default_value;
  // For free text: what it may hold, in a few words.
  const char* free_text;
  const char* read_by;  // what reads it
};

// Every key, grouped by section in the order the shipped file lists them.
const std::vector<KeyInfo>& settings_keys();

// The entry for a key (any case) of a section; nullptr when the table has none.
const KeyInfo* find_key(const std::string& section, const std::string& key);
// Whether the table has keys in `section` (exact name).
bool is_known_section(const std::string& section);

// The index of `value` among a choice's values (ASCII case and surrounding blanks ignored), or
// -1: also for a free-text key.
int choice_index(const KeyInfo& info, const std::string& value);

// "kesto, local or tesseract" for a choice; the free-text description otherwise.
std::string allowed_text(const KeyInfo& info);

// One line a key gets in `kesto-ocr config --help`: "[service] engine  kesto, local or
// tesseract (default kesto): which engine recognises captures".
std::string key_help_line(const KeyInfo& info);

}  // namespace settings
