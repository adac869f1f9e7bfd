#include <iostream>

#include "commands/commands.h"
#include "io/exit_status.h"
#include "io/input.h"
#include "io/settings_file.h"
#include "settings/credentials.h"
#include "settings/display_settings.h"
#include "settings/settings_check.h"
#include "settings/settings_update.h"

namespace cli {
namespace {

// The value set into the document as it is now, by the rules the window reads it with; a
// refusal names what is wrong.
settings::Status set_value(settings::SettingsDocument& doc, const std::string& section,
                           const std::string& key, const std::string& text) {
  // The credential triple follows the dialog's rules: stored so that the window reads it back.
  if (section == settings::kCredentialsSection && settings::is_credential_key(key)) {
    const settings::CredentialField stored = settings::store_credential(doc, key, text);
    if (stored.status == settings::CredentialStatus::kUnreadable) {
      return settings::Status::failure(stored.why +
                                       " (the program could not read it back); nothing written");
    }
    if (stored.status != settings::CredentialStatus::kOk) {
      return settings::Status::failure(stored.why + "; nothing written");
    }
    return settings::Status::success();
  }
  // The program's own optional sections are made on first use; any other must exist.
  if ((section == settings::kDisplaySection || section == "service") && !doc.has_section(section)) {
    doc.add_section(section);
  }
  if (const settings::Status set = doc.set(section, key, text); !set) {
    return settings::Status::failure(set.message + "; nothing written");
  }
  // Judged as the program will read it, after percent expansion.
  std::string why;
  const auto expanded = doc.get(section, key, &why);
  if (!expanded) return settings::Status::failure(why + "; nothing written");
  if (const auto refused = settings::refuse_value(section, key, *expanded)) {
    return settings::Status::failure(*refused + "; nothing written");
  }
  return settings::Status::success();
}

}  // namespace

int config_get(const std::string& config_path, const std::string& section, const std::string& key) {
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, config_path)) {
    complain(*failed);
    return kBadUsage;
  }
  std::string why;
  const auto value = doc.get(section, key, &why);
  if (!value) {
    complain(config_path + ": " + why);
    return kBadUsage;
  }
  // The user asked for this value, secret or not: it goes to standard output only.
  std::cout << *value << std::endl;
  return kSuccess;
}

int config_set(const std::string& config_path, const std::string& section, const std::string& key,
               const std::string& value) {
  // A file that cannot be written is said before a secret is typed for it.
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, config_path)) {
    complain(*failed + "; nothing written");
    return kBadUsage;
  }
  std::string text = value;
  if (value == "-") {
    // The secret key typed here stays out of the process list. Read before the file is locked:
    // a person at the keyboard takes longer than another writer will wait.
    const auto typed = read_value("Value of " + key + " in [" + section + "]: ");
    if (!typed) {
      complain("cannot read the value from standard input; nothing written");
      return kBadUsage;
    }
    text = *typed;
  }
  // Set into the file as it is when written, so that what another program wrote since the check
  // above stays.
  const settings::UpdateStatus updated = settings::update_settings_file(
      config_path, settings::MissingFile::kRefuse,
      [&](settings::SettingsDocument& now) { return set_value(now, section, key, text); });
  switch (updated.result) {
    case settings::UpdateStatus::Result::kWritten:
      return kSuccess;
    case settings::UpdateStatus::Result::kDeclined:
    case settings::UpdateStatus::Result::kDamaged:
      complain(updated.message);
      break;
    case settings::UpdateStatus::Result::kUnreadable:
    case settings::UpdateStatus::Result::kNotWritten:
      complain(updated.message + "; nothing written");
      break;
  }
  return kBadUsage;
}

}  // namespace cli
