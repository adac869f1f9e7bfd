/*
 * Three-way merge of settings by key. merge_changes starts from a copy of theirs, asks
 * changed_keys what differs between base and mine, and carries only those keys over. A key that
 * theirs changed as well, to something other than mine, keeps their value and is listed in
 * conflicts.
 */
#include "settings/settings_merge.h"

#include <unordered_set>

namespace settings {
namespace {

constexpr char kDefaultSection[] = "DEFAULT";

std::vector<std::string> all_sections(const SettingsDocument& doc) {
  std::vector<std::string> names = doc.sections();
  names.insert(names.begin(), kDefaultSection);
  return names;
}

}  // namespace

std::vector<SettingKey> changed_keys(const SettingsDocument& before,
                                     const SettingsDocument& after) {
  std::vector<SettingKey> changed;
  std::unordered_set<std::string> seen;  // keeps a file of many keys linear
  const auto note = [&](const std::string& section, const std::string& key) {
    // A section name holds no line break, so this joins the two without ambiguity.
    if (!seen.insert(section + '\n' + key).second) return;
    if (before.raw(section, key) != after.raw(section, key)) changed.push_back({section, key});
  };
  // With after first, changed keys come out in its order; the pass over before then adds keys that
  // after no longer has.
  for (const SettingsDocument* doc : {&after, &before}) {
    for (const std::string& section : all_sections(*doc)) {
      for (const std::string& key : doc->keys(section)) note(section, key);
    }
  }
  return changed;
}

Merge merge_changes(const SettingsDocument& base, const SettingsDocument& mine,
                    const SettingsDocument& theirs) {
  Merge merge{theirs, {}};
  for (const SettingKey& changed : changed_keys(base, mine)) {
    const auto now = theirs.raw(changed.section, changed.key);
    // Base a, mine b, theirs c is a conflict; theirs b is not, since both made the same change.
    if (now != base.raw(changed.section, changed.key) &&
        now != mine.raw(changed.section, changed.key)) {
      merge.conflicts.push_back(changed);
      continue;
    }
    merge.merged.adopt(mine, changed.section, changed.key);
  }
  return merge;
}

}  // namespace settings
