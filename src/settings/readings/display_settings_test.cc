/*
 * Feeds small INI texts through SettingsDocument and read_display_settings, then checks the
 * layout, auto_copy and codes choices that come out and the values the reader had to ignore. The
 * parameterised cases cover layout and auto_copy; codes has its own loop, because it is on unless
 * turned off. Another test stores the texts from layout_text and auto_copy_text and reads them
 * back, so that writer and reader cannot drift apart. The last table asks refuse_value directly,
 * for [display] and other sections, and wants reasons that leave the offending value out.
 */
#include "settings/display_settings.h"

#include "settings/settings_check.h"

#include <gtest/gtest.h>

namespace settings {
namespace {

using Layout = DisplaySettings::Layout;

struct DisplayCase {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation,
  // so it must be unique and hold only letters, digits and underscores.
  const char* name;
  const char* text;
  Layout layout;
  bool auto_copy;
  std::vector<std::string> ignored;  // "key=value", "key?" for a value that cannot be read
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DisplayCase; without it a failure would print the struct's raw bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplaySettingsTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplaySettingsTest, Read) {
  const DisplayCase& c = GetParam();
  SettingsDocument doc;
  ASSERT_EQ(doc.parse(c.text), SettingsDocument::LoadResult::kLoaded);
  const DisplaySettings display = read_display_settings(doc);
  EXPECT_EQ(display.layout, c.layout);
  EXPECT_EQ(display.auto_copy, c.auto_copy);
  std::vector<std::string> ignored;
  for (const auto& i : display.ignored) {
    // An entry without a value could not be read at all: auto_copy = %(nope)s becomes
    // "auto_copy?". An empty value was read and then refused, so "layout =" becomes "layout=" and
    // stays distinct from "layout?".
    ignored.push_back(i.value ? i.key + "=" + *i.value : i.key + "?");
    EXPECT_FALSE(i.why.empty());
    EXPECT_EQ(i.why.find('\n'), std::string::npos) << i.why;
  }
  // The vectors compare in order, so a case must list layout before auto_copy, the order in which
  // the reader asks for them.
  EXPECT_EQ(ignored, c.ignored);
}

// An unusable value costs only its own key: with layout = line and auto_copy = true the layout
// falls back to paragraphs, yet auto_copy is still on. FromDefaultSection needs its empty
// [display] header, as the reader returns plain defaults when that section is missing.
INSTANTIATE_TEST_SUITE_P(
    Settings, DisplaySettingsTest,
    testing::Values(
        DisplayCase{"NoSection", "[kesto]\napp_id = a\n", Layout::kParagraphs, false, {}},
        DisplayCase{"NoKeys", "[display]\nother = x\n", Layout::kParagraphs, false, {}},
        DisplayCase{"Lines", "[display]\nlayout = lines\n", Layout::kLines, false, {}},
        DisplayCase{
            "Both", "[display]\nLAYOUT = Lines\nAuto_Copy: TRUE\n", Layout::kLines, true, {}},
        DisplayCase{"ExplicitDefaults",
                    "[display]\nlayout = paragraphs\nauto_copy = false\n",
                    Layout::kParagraphs,
                    false,
                    {}},
        DisplayCase{"ReferenceExpanded",
                    "[display]\nmine = lines\nlayout = %(mine)s\n",
                    Layout::kLines,
                    false,
                    {}},
        DisplayCase{"FromDefaultSection",
                    "[DEFAULT]\nauto_copy = true\n[display]\n",
                    Layout::kParagraphs,
                    true,
                    {}},
        DisplayCase{"UnknownValues",
                    "[display]\nlayout = columns\nauto_copy = yes\n",
                    Layout::kParagraphs,
                    false,
                    {"layout=columns", "auto_copy=yes"}},
        DisplayCase{"UnknownLayoutKeepsAutoCopy",
                    "[display]\nlayout = line\nauto_copy = true\n",
                    Layout::kParagraphs,
                    true,
                    {"layout=line"}},
        DisplayCase{"EmptyValue", "[display]\nlayout =\n", Layout::kParagraphs, false, {"layout="}},
        DisplayCase{"BlanksInside",
                    "[display]\nlayout = li nes\n",
                    Layout::kParagraphs,
                    false,
                    {"layout=li nes"}},
        DisplayCase{"Unreadable",
                    "[display]\nlayout = lines%\nauto_copy = %(nope)s\n",
                    Layout::kParagraphs,
                    false,
                    {"layout?", "auto_copy?"}}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

TEST(DisplaySettings, ValuesTheDialogWritesAreReadBack) {
  for (const Layout layout : {Layout::kParagraphs, Layout::kLines}) {
    for (const bool auto_copy : {false, true}) {
      SettingsDocument doc;
      // Without the section the reader would return its defaults before looking at a key, and the
      // non-default combinations would fail.
      ASSERT_TRUE(doc.add_section(kDisplaySection));
      ASSERT_TRUE(doc.set(kDisplaySection, kLayoutKey, layout_text(layout)));
      ASSERT_TRUE(doc.set(kDisplaySection, kAutoCopyKey, auto_copy_text(auto_copy)));
      const DisplaySettings display = read_display_settings(doc);
      EXPECT_EQ(display.layout, layout);
      EXPECT_EQ(display.auto_copy, auto_copy);
      EXPECT_TRUE(display.ignored.empty());
    }
  }
  // The capital L shows that the key is looked up in any case; app_id below is no [display] key,
  // so its lookup fails and the text is empty.
  EXPECT_STREQ(default_text("Layout"), "paragraphs");
  EXPECT_STREQ(default_text("auto_copy"), "false");
  EXPECT_STREQ(default_text("app_id"), "");
}

// The table lists true first for codes but false first for auto_copy, so index 0, the fallback,
// means on here and off there.
TEST(DisplaySettings, CodesAreReadUnlessTurnedOff) {
  struct Case {
    const char* text;
    bool codes;
    bool ignored;
  };
  const Case cases[] = {
      {"[kesto]\napp_id = a\n", true, false},
      {"[display]\nlayout = lines\n", true, false},
      {"[display]\ncodes = false\n", false, false},
      {"[display]\nCODES = False\n", false, false},
      {"[display]\ncodes = true\n", true, false},
      {"[DEFAULT]\ncodes = false\n[display]\n", false, false},
      {"[display]\ncodes = no\n", true, true},
  };
  // The value "no" is not in the table, so it does not turn codes off: the reader falls back to
  // index 0, keeps codes on and lists one ignored entry.
  for (const Case& c : cases) {
    SettingsDocument doc;
    ASSERT_EQ(doc.parse(c.text), SettingsDocument::LoadResult::kLoaded);
    const DisplaySettings display = read_display_settings(doc);
    EXPECT_EQ(display.codes, c.codes) << c.text;
    EXPECT_EQ(display.ignored.size(), c.ignored ? 1u : 0u) << c.text;
  }
  EXPECT_STREQ(default_text("codes"), "true");
  EXPECT_STREQ(codes_text(false), "false");
  EXPECT_EQ(refuse_value("display", "codes", "yes"), "[display] codes takes only true or false");
  EXPECT_EQ(refuse_value("display", "codes", "FALSE"), std::nullopt);
}

struct RefuseCase {
  const char* section;
  const char* key;
  const char* value;
  const char* why;  // nullptr: accepted; else part of the reason
};

// The same text can be refused in one section and accepted in another: layout = columns is refused
// in [display], where the table lists the key, and accepted in [kesto], where an unknown key may
// be a helper.
TEST(DisplaySettings, RefusesValuesItDoesNotKnow) {
  const std::vector<RefuseCase> cases = {
      {"display", "layout", "lines", nullptr},
      {"display", "LAYOUT", "Paragraphs", nullptr},
      {"display", "auto_copy", "true", nullptr},
      {"display", "auto_copy", "FALSE", nullptr},
      {"display", "layout", "columns", "takes only paragraphs or lines"},
      {"display", "layout", "", "takes only paragraphs or lines"},
      {"display", "layout", "lines!", "takes only paragraphs or lines"},
      {"display", "Auto_Copy", "1", "[display] auto_copy takes only false or true"},
      // A key the program does not read: in its own sections most likely a misspelt one.
      {"display", "other", "anything", "[display] other is no key the program knows"},
      {"kesto", "other", "anything", nullptr},    // helper keys for %(name)s references
      {"Display", "layout", "columns", nullptr},  // section names are case-sensitive
      {"kesto", "layout", "columns", nullptr},
      // The address the token request, secret key and all, would go to.
      {"service", "Base_Url", "http://svc.example", "[service] base_url is not an https address"},
      {"service", "base_url", "http://localhost:8080", nullptr},
      {"service", "base_url", "https://svc.example", nullptr},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key + " " + c.value);
    const auto refused = refuse_value(c.section, c.key, c.value);
    // Has to be an ASSERT: if a value were refused against expectation, c.why would be null and
    // the find below would be given a null pointer.
    ASSERT_EQ(refused.has_value(), c.why != nullptr);
    if (refused) {
      EXPECT_NE(refused->find(c.why), std::string::npos) << *refused;
      // The reason must not repeat the value. An empty value is skipped, since an empty string is
      // found in every text and the check would fail.
      if (*c.value) {
        EXPECT_EQ(refused->find(c.value), std::string::npos) << *refused;
      }
    }
  }
}

}  // namespace
}  // namespace settings
