#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_document.h"

namespace settings {

// Whether a settings file may be used as it is: every problem that would make the program do
// something other than what the file says (a line it cannot parse, a value outside the key
// table, a key or section it does not know where a misspelling would change the engine). Each
// problem is one line in English naming the file, the line or key, and what is allowed, never
// a value.
std::vector<std::string> check_settings_text(const std::string& file_name, const std::string& text);
// The file read from `path` (named by its last component); a file that cannot be read is one
// problem too.
std::vector<std::string> check_settings_file(const std::string& path);
// The same checks on a document already parsed.
std::vector<std::string> check_settings(const SettingsDocument& doc, const std::string& file_name);

// Why `value` (after percent expansion) may not be stored under `key` of `section`, by the key
// table: a choice takes only its values, [service] base_url only an address refuse_base_url
// accepts, and [service] and [display] only the keys the table lists. nullopt for an accepted
// value. The reason is one line, in English, and does not repeat the value.
std::optional<std::string> refuse_value(const std::string& section, const std::string& key,
                                        const std::string& value);

}  // namespace settings
