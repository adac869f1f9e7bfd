/*
 * Checks the credential functions on small INI texts parsed in memory, without a settings file.
 * Reading is a parameterised test, while storing and restoring loop over tables of cases that
 * compare the statuses or result and then the document's whole normal form. That last comparison
 * is what shows that a refused change left nothing behind. Expected values follow the order app
 * id, API key, secret key throughout.
 */
#include "settings/credentials.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/parsed_document.h"

namespace settings {
namespace {

// Reduces the fields to their statuses, so one assertion covers all three and a mismatch prints
// them together.
std::vector<CredentialStatus> statuses(const CredentialFields& fields) {
  std::vector<CredentialStatus> out;
  for (const CredentialField& f : fields) out.push_back(f.status);
  return out;
}

// One text to read: `expected` holds the expanded values, or nullopt when the read must fail, and
// then `why` has to appear in the reason.
struct CredentialsCase {
  const char* name;
  const char* text;
  std::optional<std::vector<std::string>> expected;  // APP_ID, API_KEY, SECRET_KEY
  const char* why;                                   // part of the reason for a failure
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const CredentialsCase& c, std::ostream* os) { *os << c.name; }

class CredentialsTest : public testing::TestWithParam<CredentialsCase> {};

TEST_P(CredentialsTest, Read) {
  const CredentialsCase& c = GetParam();
  std::string why;
  auto credentials = read_credentials(parsed(c.text), &why);
  // An ASSERT, because the comparison below dereferences `expected` and must not run when the two
  // disagree.
  ASSERT_EQ(credentials.has_value(), c.expected.has_value()) << why;
  if (credentials) {
    EXPECT_EQ((std::vector<std::string>{credentials->APP_ID, credentials->API_KEY,
                                        credentials->SECRET_KEY}),
              *c.expected);
  } else {
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CredentialsTest,
    testing::Values(
        CredentialsCase{"AnyKeyCase", "[kesto]\nAPP_ID = a\nApi_Key: b\nsecret_key = c%%\n",
                        std::vector<std::string>{"a", "b", "c%"}, ""},
        CredentialsCase{"DefaultFallBack",
                        "[DEFAULT]\nsecret_key = d\n[kesto]\napp_id = a\napi_key = b\n",
                        std::vector<std::string>{"a", "b", "d"}, ""},
        CredentialsCase{"NoSection", "[default]\napp_id = a\napi_key = b\nsecret_key = c\n",
                        std::nullopt, "kesto"},
        CredentialsCase{"SectionNameCase", "[Kesto]\napp_id = a\napi_key = b\nsecret_key = c\n",
                        std::nullopt, "kesto"},
        CredentialsCase{"KeyMissing", "[kesto]\napp_id = a\napi_key = b\n", std::nullopt,
                        "secret_key"},
        CredentialsCase{"StrayPercent", "[kesto]\napp_id = a\napi_key = 5%\nsecret_key = c\n",
                        std::nullopt, "api_key"}),
    [](const testing::TestParamInfo<CredentialsCase>& info) { return info.param.name; });

using S = CredentialStatus;

// One save of all three texts. `statuses` has an entry for each key, because an accepted key
// reports kOk even when another one stops the save.
struct StoreCase {
  const char* name;
  const char* file;
  CredentialTexts typed;
  std::vector<CredentialStatus> statuses;
  const char* after;  // the document's normal form afterwards: the file, unchanged on refusal
};

TEST(StoreCredentials, StoresAsTypedOrRefusesEachKeyAndChangesNothing) {
  const char* file = "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n";
  // The same content in normal form, which ends a section with an empty line; hence the second
  // line break at the end.
  const char* unchanged = "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n";
  // Typed text is already in stored form, so "50%%" stays doubled and " x " gives two blanks after
  // the equals sign. "%(app_id)s-k" is accepted beside a new app id because reading back starts
  // after all three are set. When app_id and api_key refer to each other, neither expansion can
  // end, so both are kUnreadable while secret_key stays kOk.
  const StoreCase cases[] = {
      // Stored as typed; reading the file back drops the blanks.
      {"as typed, blanks and doubled percent kept",
       file,
       {" x ", "50%%", ""},
       {S::kOk, S::kOk, S::kOk},
       "[kesto]\napp_id =  x \napi_key = 50%%\nsecret_key = \n\n"},
      {"a reference to a key set in the same save",
       file,
       {"id", "%(app_id)s-k", "s"},
       {S::kOk, S::kOk, S::kOk},
       "[kesto]\napp_id = id\napi_key = %(app_id)s-k\nsecret_key = s\n\n"},
      {"section made when missing",
       "[default]\napp_id = f\n",
       {"x", "y", "z"},
       {S::kOk, S::kOk, S::kOk},
       "[default]\napp_id = f\n\n[kesto]\napp_id = x\napi_key = y\nsecret_key = z\n\n"},
      {"stray percent", file, {"x", "5%", "z"}, {S::kOk, S::kStrayPercent, S::kOk}, unchanged},
      {"control character",
       file,
       {"x", "y", "s\x1b[2J"},
       {S::kOk, S::kOk, S::kControlCharacter},
       unchanged},
      {"a reference that does not read back",
       file,
       {"%(nope)s", "y", "z"},
       {S::kUnreadable, S::kOk, S::kOk},
       unchanged},
      {"references to each other",
       file,
       {"%(api_key)s", "%(app_id)s", "z"},
       {S::kUnreadable, S::kUnreadable, S::kOk},
       unchanged},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed anew for each case, since an accepted save changes the document.
    SettingsDocument doc = parsed(c.file);
    const CredentialFields fields = store_credentials(doc, c.typed);
    EXPECT_EQ(statuses(fields), c.statuses);
    EXPECT_EQ(doc.to_string(), c.after);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Reasons name the key, never the value.
      if (fields[i].status != S::kOk) {
        EXPECT_EQ(fields[i].why.find(c.typed[i]), std::string::npos) << fields[i].why;
      }
    }
  }
}

// kesto-ocr sets one key at a time, by the same rules: what it stores, the window can read.
TEST(StoreCredential, OneKeyInAnyCaseReadsBackOrIsRefused) {
  // Starts without a "kesto" section, so the first accepted call has to make it.
  SettingsDocument doc = parsed("[service]\nengine = kesto\n");
  EXPECT_EQ(store_credential(doc, "App_Id", "%(nope)s").status, S::kUnreadable);
  // The section was added to the discarded copy only, so the refused call leaves no empty section
  // here.
  EXPECT_FALSE(doc.has_section(kCredentialsSection));
  EXPECT_EQ(store_credential(doc, "App_Id", "id").status, S::kOk);
  // Depends on the call before it: "%(app_id)s-2" expands to "id-2" only because app_id already
  // holds "id".
  EXPECT_EQ(store_credential(doc, "API_KEY", "%(app_id)s-2").status, S::kOk);
  EXPECT_EQ(doc.get(kCredentialsSection, "api_key"), "id-2");
  EXPECT_TRUE(is_credential_key("secret_KEY"));
  EXPECT_FALSE(is_credential_key("region"));
}

TEST(StoredCredentials, GivesTheStoredTextForEditing) {
  const CredentialFields fields = stored_credentials(
      parsed("[DEFAULT]\nsecret_key = d%%\n[kesto]\napp_id = 5%\napi_key = k\n"));
  // "5%" does not expand, yet its text is still returned. The secret key comes from DEFAULT and
  // keeps its doubled percent sign, where read_credentials would give "d%".
  EXPECT_EQ(statuses(fields), (std::vector<S>{S::kUnreadable, S::kOk, S::kOk}));
  EXPECT_EQ(fields[0].stored, "5%");
  EXPECT_EQ(fields[2].stored, "d%%");
  // Without a DEFAULT section to fall back on, the two absent keys are kMissing rather than
  // kUnreadable.
  EXPECT_EQ(statuses(stored_credentials(parsed("[kesto]\napp_id = a\n"))),
            (std::vector<S>{S::kOk, S::kMissing, S::kMissing}));
}

// `failed` is the index of the key that stopped the restore, 0 for app_id up to 2 for secret_key,
// or -1 when no key is to blame.
struct RestoreCase {
  const char* name;
  const char* file;
  FactoryRestore::Result result;
  int failed;
  const char* after;  // "" for the file unchanged
};

TEST(RestoreFactoryCredentials, CopiesDefaultSoKestoReadsTheSame) {
  // In the first case "f-%(api_key)s" expands to "f-k" and is stored as that plain text, while
  // "f%%s" expands to "f%s" and is doubled again. The section "kesto" had only app_id, which is
  // replaced in place, and the other two keys are added after it. In the second to last case two
  // readable keys come before the missing one, and neither may reach the document.
  const RestoreCase cases[] = {
      {"percent doubled, references expanded",
       "[default]\napp_id = f-%(api_key)s\napi_key = k\nsecret_key = f%%s\n[kesto]\napp_id = a\n",
       FactoryRestore::Result::kRestored, -1,
       "[default]\napp_id = f-%(api_key)s\napi_key = k\nsecret_key = f%%s\n\n"
       "[kesto]\napp_id = f-k\napi_key = k\nsecret_key = f%%s\n\n"},
      {"no factory section", "[kesto]\napp_id = a\n", FactoryRestore::Result::kNoFactorySection, -1,
       ""},
      {"a factory key missing", "[default]\napp_id = f\napi_key = k\n",
       FactoryRestore::Result::kUnreadable, 2, ""},
      {"a factory key unreadable", "[default]\napp_id = 5%\napi_key = k\nsecret_key = s\n",
       FactoryRestore::Result::kUnreadable, 0, ""},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDocument doc = parsed(c.file);
    // Taken from the parsed document and not from the case's text, because the normal form adds
    // empty lines that the text lacks.
    const std::string before = doc.to_string();
    const FactoryRestore restore = restore_factory_credentials(doc);
    EXPECT_EQ(restore.result, c.result);
    EXPECT_EQ(restore.failed, c.failed);
    EXPECT_EQ(doc.to_string(), *c.after ? c.after : before);
  }
}

}  // namespace
}  // namespace settings
