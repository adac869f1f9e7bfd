/*
 * Reads, stores and restores the three credentials of section "kesto" in a document held in
 * memory; writing the file is left to the caller. A change is made on a copy of the document,
 * which replaces the caller's once the fields being stored are accepted, so a refusal leaves the
 * caller's document as it was. Typed text passes two checks in order: the document must take it,
 * and it must then expand when read back, since well-formed text can still refer to a key that
 * does not exist.
 */
#include "settings/credentials.h"

#include <utility>

#include "common/text.h"

namespace settings {
namespace {

// Turns an expanded value back into stored form, so that expanding it again gives the same text:
// "f%s" is stored as "f%%s" and reads as "f%s".
std::string escape_percent(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Sets one key of "kesto" in `doc` (which has the section) and says why the document refused.
CredentialField set_field(SettingsDocument& doc, const char* key, const std::string& text) {
  CredentialField field;
  // Kept on a refusal too, so the caller still has the text that was tried.
  field.stored = text;
  if (Status set = doc.set(kCredentialsSection, key, text); !set) {
    field.why = set.message;
    // The document gives a message but no kind, so the kind is worked out from the text. Text with
    // both a control character and a percent sign counts as kControlCharacter.
    if (has_control_character(text)) {
      field.status = CredentialStatus::kControlCharacter;
    } else if (text.find('%') != std::string::npos) {
      field.status = CredentialStatus::kStrayPercent;
    } else {
      field.status = CredentialStatus::kRefused;
    }
  }
  return field;
}

// Marks a field kUnreadable when its key, as now stored, does not expand.
void check_read_back(const SettingsDocument& doc, const char* key, CredentialField& field) {
  // A refused field keeps its first reason: its text never reached the document, so reading the
  // key would judge the old value.
  if (field.status != CredentialStatus::kOk) return;
  if (!doc.get(kCredentialsSection, key, &field.why)) field.status = CredentialStatus::kUnreadable;
}

bool all_ok(const CredentialFields& fields) {
  for (const CredentialField& field : fields) {
    if (field.status != CredentialStatus::kOk) return false;
  }
  return true;
}

void ensure_section(SettingsDocument& doc) {
  // Must run before set_field, because the document refuses to set a key in a missing section.
  if (!doc.has_section(kCredentialsSection)) doc.add_section(kCredentialsSection);
}

}  // namespace

bool is_credential_key(const std::string& key) {
  const std::string folded = common::ascii_lower(key);
  for (const char* k : kCredentialKeys) {
    if (folded == common::ascii_lower(k)) return true;
  }
  return false;
}

bool is_secret_key(const std::string& key) {
  const std::string folded = common::ascii_lower(key);
  return folded == "api_key" || folded == "secret_key";
}

std::optional<Credentials> read_credentials(const SettingsDocument& doc, std::string* why) {
  // Checked first to give a reason that names the section. DEFAULT can fill in a missing key, but
  // not stand in for the whole section.
  if (!doc.has_section(kCredentialsSection)) {
    if (why) *why = std::string("no section [") + kCredentialsSection + "]";
    return std::nullopt;
  }
  Credentials credentials;
  // Matched by index with kCredentialKeys, so the two orders must stay the same or values land in
  // the wrong member.
  std::string* fields[] = {&credentials.APP_ID, &credentials.API_KEY, &credentials.SECRET_KEY};
  for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
    auto value = doc.get(kCredentialsSection, kCredentialKeys[i], why);
    // One unreadable key fails the whole read, with the reason get has put in `why`.
    if (!value) return std::nullopt;
    *fields[i] = std::move(*value);
  }
  return credentials;
}

CredentialFields stored_credentials(const SettingsDocument& doc) {
  CredentialFields fields;
  for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
    const char* key = kCredentialKeys[i];
    CredentialField& field = fields[i];
    std::optional<std::string> text;
    // raw does not consult DEFAULT, so the fall-back is done by hand, and only when the section
    // exists, as get does it. Raw text keeps a reference such as "%(app_id)s-k" editable instead
    // of showing its result.
    if (doc.has_section(kCredentialsSection)) {
      text = doc.raw(kCredentialsSection, key);
      if (!text) text = doc.raw("DEFAULT", key);
    }
    if (!text) {
      field.status = CredentialStatus::kMissing;
      field.why = std::string("no key ") + key + " in section [" + kCredentialsSection + "]";
      continue;
    }
    field.stored = std::move(*text);
    // An unreadable value still returns its text in `stored`, so the user can correct it.
    check_read_back(doc, key, field);
  }
  return fields;
}

CredentialFields store_credentials(SettingsDocument& doc, const CredentialTexts& typed) {
  SettingsDocument next = doc;
  ensure_section(next);
  CredentialFields fields;
  for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
    fields[i] = set_field(next, kCredentialKeys[i], typed[i]);
  }
  // Only once all three are set: a value may refer to another one. Saved unreadable, it would
  // leave the main window without any credentials.
  for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
    check_read_back(next, kCredentialKeys[i], fields[i]);
  }
  // All or nothing: one refused field discards the other two, even though their own status stays
  // kOk.
  if (all_ok(fields)) doc = std::move(next);
  return fields;
}

CredentialField store_credential(SettingsDocument& doc, const std::string& key,
                                 const std::string& typed) {
  // With a single key per call, a reference resolves against what the document already holds, so
  // the key it names has to be stored first.
  SettingsDocument next = doc;
  ensure_section(next);
  const std::string folded = common::ascii_lower(key);
  CredentialField field = set_field(next, folded.c_str(), typed);
  check_read_back(next, folded.c_str(), field);
  if (field.status == CredentialStatus::kOk) doc = std::move(next);
  return field;
}

FactoryRestore restore_factory_credentials(SettingsDocument& doc) {
  FactoryRestore restore;
  if (!doc.has_section(kFactorySection)) {
    restore.result = FactoryRestore::Result::kNoFactorySection;
    return restore;
  }
  SettingsDocument next = doc;
  ensure_section(next);
  for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
    CredentialField& field = restore.fields[i];
    // Expanded within the factory section, so a reference there takes the factory's own value and
    // not the one the user has under the same key.
    const auto value = doc.get(kFactorySection, kCredentialKeys[i], &field.why);
    if (!value) {
      field.status = CredentialStatus::kUnreadable;
      restore.result = FactoryRestore::Result::kUnreadable;
      restore.failed = static_cast<int>(i);
      return restore;
    }
    // Escaped because the value is already expanded: a plain percent sign would be refused or
    // taken as the start of a reference. With every percent sign doubled no reference is left, so
    // no read-back follows.
    field = set_field(next, kCredentialKeys[i], escape_percent(*value));
    if (field.status != CredentialStatus::kOk) {
      restore.result = FactoryRestore::Result::kRefused;
      restore.failed = static_cast<int>(i);
      return restore;
    }
  }
  doc = std::move(next);
  return restore;
}

}  // namespace settings
