/*
 * Checks the problem lists that check_settings_text and check_settings_file give, and holds the
 * key table against the shipped settings file and the readers. The first test counts the problems
 * for a text and looks for fragments of their wording. The table tests then make sure that each
 * shipped key is known, that listed values are accepted and that the readers' defaults equal the
 * table's, so a change to the table, the file or a reader alone shows up here.
 */
#include "settings/settings_check.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/parsed_document.h"
#include "settings/display_settings.h"
#include "settings/engine_settings.h"
#include "settings/settings_keys.h"

namespace settings {
namespace {

struct CheckCase {
  const char* name;
  std::string text;
  // Compared exactly, so a fault reported twice fails the case even when its wording is right.
  std::size_t count;               // problems found
  std::vector<std::string> parts;  // each found in one of them
};

// The shipped file with one change: what a user gets after one edit.
std::string shipped_with(const std::string& extra) {
  SettingsDocument doc;
  // An ASSERT cannot be used here, because it returns without a value and this function returns a
  // string.
  EXPECT_EQ(doc.load(KESTO_SHIPPED_SETTINGS), SettingsDocument::LoadResult::kLoaded);
  return doc.to_string() + extra;
}

TEST(CheckSettings, NamesEachFaultAndWhatIsAllowed) {
  const std::vector<CheckCase> cases = {
      {"shipped file", shipped_with(""), 0, {}},
      // Files written before the key existed keep meaning the service.
      {"no engine", "[kesto]\napp_id = a\n[service]\nbase_url = https://h\n", 0, {}},
      {"tesseract and any case",
       "[service]\nEngine = Tesseract\n[display]\nCODES = False\n",
       0,
       {}},
      {"stray line",
       "[service]\nengine = local\nthe recognised words\n",
       1,
       {"config.ini line 3: neither a section header"}},
      {"engine outside the table",
       "[service]\nengine = cloud\n",
       1,
       {"config.ini: [service] engine takes only kesto, local or tesseract"}},
      {"display value",
       "[display]\nlayout = columns\n",
       1,
       {"layout takes only paragraphs or lines"}},
      {"misspelt key", "[service]\nengin = local\n", 1, {"[service] engin is no key", "engine"}},
      {"misspelt section",
       "[servce]\nengine = local\n",
       1,
       {"[servce] is no section", "[service]"}},
      {"helper key kept for references", "[kesto]\nmine = x\napp_id = %(mine)s\n", 0, {}},
      {"unreadable value", "[kesto]\napi_key = 5%\n", 1, {"[kesto] api_key cannot be read"}},
      {"bad value from DEFAULT",
       "[DEFAULT]\nengine = cloud\n[service]\n",
       1,
       {"[service] engine takes only", "from [DEFAULT]"}},
      {"plain http off this machine",
       "[service]\nbase_url = http://svc.example\n",
       1,
       {"[service] base_url is not an https address"}},
      {"every fault listed",
       "[service]\nengine = cloud\n[display]\nauto_copy = 1\n",
       2,
       {"engine takes only", "auto_copy takes only false or true"}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> problems = check_settings_text("config.ini", c.text);
    std::string all;
    for (const std::string& problem : problems) all += problem + "\n";
    EXPECT_EQ(problems.size(), c.count) << all;
    for (const std::string& part : c.parts) EXPECT_NE(all.find(part), std::string::npos) << all;
    // Looked for in every case, though only those with engine = cloud can fail it: a problem may
    // name the key and the allowed values, but not the value found.
    EXPECT_EQ(all.find("cloud"), std::string::npos) << "a value shown: " << all;
  }
}

// A file that cannot be opened gives exactly one problem with the full path in it. The ASSERT
// keeps problems[0] from being read out of an empty list.
TEST(CheckSettings, UnreadableFileIsAProblem) {
  const auto problems = check_settings_file("/nonexistent/kesto/config.ini");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot read /nonexistent/kesto/config.ini"), std::string::npos);
}

// The table is the one list: the shipped file holds nothing outside it, every key the program's
// own sections have is shipped, and the readers' defaults are the table's.
TEST(SettingsKeys, AgreeWithTheShippedFileAndTheReaders) {
  SettingsDocument shipped;
  ASSERT_EQ(shipped.load(KESTO_SHIPPED_SETTINGS), SettingsDocument::LoadResult::kLoaded);
  EXPECT_TRUE(check_settings(shipped, "config.ini").empty());
  for (const std::string& section : shipped.sections()) {
    for (const std::string& key : shipped.keys(section)) {
      // Stricter than the check above, which lets unknown keys pass in sections that may hold
      // helpers such as [kesto]; the shipped file may have none there either.
      EXPECT_NE(find_key(section, key), nullptr) << section << " " << key;
    }
  }
  for (const KeyInfo& info : settings_keys()) {
    SCOPED_TRACE(std::string(info.section) + " " + info.key);
    EXPECT_NE(*info.read_by, '\0');
    // Exactly one of the two must be filled: a key has either a list of values or a description of
    // its free text, not both and not neither.
    EXPECT_TRUE(info.values.empty() != (*info.free_text == '\0'));
    // A choice's default is one of its values, and every value is accepted as it is written.
    if (!info.values.empty()) {
      EXPECT_GE(choice_index(info, info.default_value), 0);
      for (const char* value : info.values) {
        EXPECT_EQ(refuse_value(info.section, info.key, value), std::nullopt) << value;
      }
    }
  }
  // An empty section makes the readers go through their lookups and still end at the defaults.
  const DisplaySettings display = read_display_settings(parsed("[display]\n"));
  // Both sides are C strings, so one is wrapped in std::string to compare the text and not the
  // pointers.
  EXPECT_EQ(layout_text(display.layout), std::string(find_key("display", "layout")->default_value));
  EXPECT_EQ(auto_copy_text(display.auto_copy),
            std::string(find_key("display", "auto_copy")->default_value));
  EXPECT_EQ(engine_name(read_engine_settings(parsed("[service]\n")).engine),
            std::string(find_key("service", "engine")->default_value));
  EXPECT_EQ(read_engine_settings(parsed("[service]\n")).languages,
            find_key("service", "languages")->default_value);
}

TEST(SettingsKeys, HelpLineNamesEveryValueAndTheDefault) {
  // Looked up as ENGINE but printed as engine, so the line takes the key's spelling from the
  // table.
  EXPECT_EQ(key_help_line(*find_key("service", "ENGINE")),
            "[service] engine  kesto, local or tesseract (default kesto): every recognition: "
            "which engine reads captures");
  // rfind with position 0 can match only at the start, so this checks how the line begins and
  // leaves the rest of it free to change.
  EXPECT_EQ(key_help_line(*find_key("display", "codes"))
                .rfind("[display] codes  true or false "
                       "(default true)",
                       0),
            0u);
}

}  // namespace
}  // namespace settings
