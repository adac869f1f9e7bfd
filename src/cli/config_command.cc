#include <iostream>

#include "commands.h"
#include "exit_status.h"
#include "input.h"
#include "settings/credentials.h"
#include "settings/display_settings.h"
#include "settings_file.h"

namespace cli {
namespace {

int write(const settings::SettingsDocument& doc, const std::string& config_path) {
  if (const settings::Status written = doc.write(config_path); !written) {
    complain(written.message);
    return kBadUsage;
  }
  return kSuccess;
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
  settings::SettingsDocument doc;
  if (const auto failed = load_settings(doc, config_path)) {
    complain(*failed + "; nothing written");
    return kBadUsage;
  }
  std::string text = value;
  if (value == "-") {
    // The secret key typed here stays out of the process list.
    const auto typed = read_value("Value of " + key + " in [" + section + "]: ");
    if (!typed) {
      complain("cannot read the value from standard input; nothing written");
      return kBadUsage;
    }
    text = *typed;
  }
  // The credential triple follows the dialog's rules: stored so that the window reads it back.
  if (section == settings::kCredentialsSection && settings::is_credential_key(key)) {
    const settings::CredentialField stored = settings::store_credential(doc, key, text);
    if (stored.status == settings::CredentialStatus::kUnreadable) {
      complain(stored.why + " (the program could not read it back); nothing written");
      return kBadUsage;
    }
    if (stored.status != settings::CredentialStatus::kOk) {
      complain(stored.why + "; nothing written");
      return kBadUsage;
    }
    return write(doc, config_path);
  }
  // The program's own optional section is made on first use; any other must exist.
  if (section == settings::kDisplaySection && !doc.has_section(section)) doc.add_section(section);
  if (const settings::Status set = doc.set(section, key, text); !set) {
    complain(set.message + "; nothing written");
    return kBadUsage;
  }
  // Judged as the program will read it, after percent expansion.
  if (const auto expanded = doc.get(section, key)) {
    if (const auto refused = settings::refuse_value(section, key, *expanded)) {
      complain(*refused + "; nothing written");
      return kBadUsage;
    }
  }
  return write(doc, config_path);
}

}  // namespace cli
