#pragma once

#include <array>
#include <optional>
#include <string>

#include "settings/settings_document.h"

namespace settings {

// Section "kesto" holds the credential triple the program uses; section "default" the factory
// triple that the dialog's restore copies into it.
inline constexpr char kCredentialsSection[] = "kesto";
inline constexpr char kFactorySection[] = "default";
// The keys of the triple, in the order the file and the dialog list them.
inline constexpr std::array<const char*, 3> kCredentialKeys = {"APP_ID", "API_KEY", "SECRET_KEY"};

// True for a key of the triple, in any mix of cases.
bool is_credential_key(const std::string& key);
// True for the keys of the triple that are secrets, API_KEY and SECRET_KEY, in any mix of cases.
bool is_secret_key(const std::string& key);

// The credential triple of section "kesto", values after percent expansion and trimming rules
// of the file format.
struct Credentials {
  std::string APP_ID;
  std::string API_KEY;
  std::string SECRET_KEY;
};

// nullopt, with the reason in `*why`, when "kesto" or one of its keys is missing or unreadable.
std::optional<Credentials> read_credentials(const SettingsDocument& doc,
                                            std::string* why = nullptr);

// What became of one key of the triple.
enum class CredentialStatus {
  kOk,
  kMissing,           // neither the section nor DEFAULT holds the key
  kControlCharacter,  // a line break, NUL or other control character: the file cannot keep it
  kStrayPercent,      // a "%" that is neither doubled nor a %(name)s reference
  kUnreadable,        // stored, but it does not expand (a reference to a missing key, a loop)
  kRefused,           // any other refusal of the document
};

struct CredentialField {
  CredentialStatus status = CredentialStatus::kOk;
  std::string stored;  // the text as the file holds it: percent signs doubled, references kept
  std::string why;     // for every status but kOk: one line in English, never the value
};
using CredentialFields = std::array<CredentialField, kCredentialKeys.size()>;
using CredentialTexts = std::array<std::string, kCredentialKeys.size()>;

// The triple as an editor shows it: each key's stored text, from "kesto" or else from DEFAULT,
// so that saving it untouched writes back the same bytes ("50%%" stays "50%%"). kMissing
// without section "kesto" or the key; kUnreadable, with the stored text, when it does not
// expand.
CredentialFields stored_credentials(const SettingsDocument& doc);

// Stores the texts as typed into "kesto" (made when missing), stored form as given: a "%" is
// written "%%". All three are set before any is read back, since one may refer to another.
// `doc` changes only when every field comes back kOk.
CredentialFields store_credentials(SettingsDocument& doc, const CredentialTexts& typed);

// The same rules for one key of the triple (`key` in any case); the other two stay as they are.
CredentialField store_credential(SettingsDocument& doc, const std::string& key,
                                 const std::string& typed);

// Copies the factory triple of "default" into "kesto" (made when missing), the values as read
// with their percent signs doubled, so that "kesto" reads exactly as "default" does.
struct FactoryRestore {
  enum class Result {
    kRestored,          // `fields` hold what "kesto" now stores
    kNoFactorySection,  // no section "default"
    kUnreadable,        // a factory key is missing or does not expand: `failed` names it
    kRefused,           // the document refused a value: `failed` names it
  };
  Result result = Result::kRestored;
  CredentialFields fields;
  int failed = -1;  // index into kCredentialKeys of the key that stopped the restore
};
// `doc` changes only when the result is kRestored.
FactoryRestore restore_factory_credentials(SettingsDocument& doc);

}  // namespace settings
