#pragma once

#include <string>
#include <vector>

#include "settings/settings_document.h"

namespace settings {

struct SettingKey {
  std::string section;
  std::string key;  // lower case
  bool operator==(const SettingKey& other) const {
    return section == other.section && key == other.key;
  }
};

// The keys whose stored values differ between two documents, DEFAULT first, then in the order
// of `after`'s sections and keys, then what only `before` holds.
std::vector<SettingKey> changed_keys(const SettingsDocument& before, const SettingsDocument& after);

struct Merge {
  SettingsDocument merged;            // `theirs` with every change of `mine` but the conflicts
  std::vector<SettingKey> conflicts;  // changed by both, to different values
};

// A writer that read `base`, made `mine` of it and finds `theirs` in the file now keeps what
// the other writer did: only the keys `mine` changed from `base` are carried into `theirs`. A
// key that `theirs` changed too, to something else, is a conflict and keeps their value.
Merge merge_changes(const SettingsDocument& base, const SettingsDocument& mine,
                    const SettingsDocument& theirs);

}  // namespace settings
