/*
 * Judges settings against the key table and words each problem as one line of text. The two outer
 * functions load a document from text or from a file and hand it to check_settings, which walks
 * the sections and keys present and then the table keys that are inherited from DEFAULT. Single
 * values go through refuse_value, which the settings readers use too, so a check and a reading
 * give the same reason. An empty list means no problem was found.
 */
#include "settings/settings_check.h"

#include "common/text.h"
#include "settings/service_settings.h"
#include "settings/settings_keys.h"

namespace settings {
namespace {

// Sections whose every key the program reads itself: a key the table lacks there is most
// likely a misspelt one, and a misspelt engine would send captures to the service. [kesto],
// [default] and DEFAULT may hold helper keys for %(name)s references.
bool owns_every_key(const std::string& section) {
  return section == "service" || section == "display";
}

std::string keys_of(const std::string& section) {
  std::string keys;
  for (const KeyInfo& info : settings_keys()) {
    if (section != info.section) continue;
    keys += (keys.empty() ? "" : ", ") + std::string(info.key);
  }
  return keys;
}

std::string known_sections() {
  std::string sections;
  for (const KeyInfo& info : settings_keys()) {
    const std::string name = "[" + std::string(info.section) + "]";
    // The search is for the name with its brackets, so a section whose name is part of another's
    // is still listed.
    if (sections.find(name) == std::string::npos) sections += (sections.empty() ? "" : ", ") + name;
  }
  return sections;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> refuse_value(const std::string& section, const std::string& key,
                                        const std::string& value) {
  const KeyInfo* info = find_key(section, key);
  // The key is shown in lower case, the section as given: Auto_Copy in [display] is reported as
  // "[display] auto_copy".
  const std::string named = "[" + section + "] " + common::ascii_lower(key);
  if (!info) {
    if (owns_every_key(section)) {
      return named + " is no key the program knows ([" + section + "] has " + keys_of(section) +
             ")";
    }
    return std::nullopt;
  }
  // The address has rules of its own instead of a list of values. The std::string makes this
  // compare the text; two plain char pointers would be compared by address.
  if (section == "service" && info->key == std::string("base_url")) return refuse_base_url(value);
  // An empty list of values marks a key that takes free text, so whatever it holds is accepted.
  if (info->values.empty() || choice_index(*info, value) >= 0) return std::nullopt;
  return named + " takes only " + allowed_text(*info);
}

std::vector<std::string> check_settings(const SettingsDocument& doc, const std::string& file_name) {
  std::vector<std::string> problems;
  for (const std::string& section : doc.sections()) {
    if (!is_known_section(section)) {
      problems.push_back(file_name + ": [" + section + "] is no section the program knows (" +
                         known_sections() + ")");
      // The keys of an unknown section are skipped, so a misspelt header gives one problem, not
      // one more for each key below it.
      continue;
    }
    for (const std::string& key : doc.keys(section)) {
      std::string why;
      const auto value = doc.get(section, key, &why);
      if (!value) {
        problems.push_back(file_name + ": [" + section + "] " + key + " cannot be read: " + why);
      } else if (const auto refused = refuse_value(section, key, *value)) {
        problems.push_back(file_name + ": " + *refused);
      }
    }
  }
  // A table key the section leaves to DEFAULT is read from there: judged as it reads.
  for (const KeyInfo& info : settings_keys()) {
    // A key the section sets itself was judged in the loop above; without this test its problem
    // would be listed twice. Going by the table also means that helper keys in DEFAULT are not
    // reported here.
    if (!doc.has_section(info.section) || doc.raw(info.section, info.key)) continue;
    if (!doc.raw("DEFAULT", info.key)) continue;
    std::string why;
    const auto value = doc.get(info.section, info.key, &why);
    const std::string named = std::string("[") + info.section + "] " + info.key;
    if (!value) {
      problems.push_back(file_name + ": " + named + " (from [DEFAULT]) cannot be read: " + why);
    } else if (const auto refused = refuse_value(info.section, info.key, *value)) {
      problems.push_back(file_name + ": " + *refused + " (its value comes from [DEFAULT])");
    }
  }
  return problems;
}

std::vector<std::string> check_settings_text(const std::string& file_name,
                                             const std::string& text) {
  SettingsDocument doc;
  std::string why;
  if (doc.parse(text, &why) != SettingsDocument::LoadResult::kLoaded) {
    return {file_name + " " + why};
  }
  return check_settings(doc, file_name);
}

std::vector<std::string> check_settings_file(const std::string& path) {
  SettingsDocument doc;
  std::string why;
  switch (doc.load(path, &why)) {
    case SettingsDocument::LoadResult::kLoaded:
      return check_settings(doc, base_name(path));
    case SettingsDocument::LoadResult::kMissing:
      // This reason already names the full path, so no file name is put before it, unlike the
      // parse error below.
      return {why};
    case SettingsDocument::LoadResult::kParseError:
      break;
  }
  return {base_name(path) + " " + why};
}

}  // namespace settings
