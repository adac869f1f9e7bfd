/*
 * Checks that read_engine_settings picks the right engine and languages from INI text and explains
 * an engine it cannot use. Each parameterised case parses its text, reads it and compares the
 * engine, the languages and part of the problem. A separate test ties engine_name to parse_engine,
 * whose spellings live in different places: the one in a switch, the other in the key table.
 */
#include "settings/engine_settings.h"

#include <gtest/gtest.h>

namespace settings {
namespace {

struct EngineCase {
  const char* name;
  const char* text;
  EngineKind engine;
  const char* languages;
  const char* problem;  // part of the problem, "" for none
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class EngineSettingsTest : public testing::TestWithParam<EngineCase> {};

TEST_P(EngineSettingsTest, Read) {
  const EngineCase& c = GetParam();
  SettingsDocument doc;
  ASSERT_EQ(doc.parse(c.text), SettingsDocument::LoadResult::kLoaded);
  const EngineSettings settings = read_engine_settings(doc);
  EXPECT_EQ(settings.engine, c.engine);
  EXPECT_EQ(settings.languages, c.languages);
  // An empty string is found in every text, so a case without a problem needs this exact
  // comparison; find would pass whatever the problem said.
  if (*c.problem == '\0') {
    EXPECT_EQ(settings.problem, "");
  } else {
    EXPECT_NE(settings.problem.find(c.problem), std::string::npos) << settings.problem;
  }
}

// Both bad engine values end with the default engine, so only the problem tells them from a
// missing key: "cloud" is read but not in the table, while "5%" already fails in get.
INSTANTIATE_TEST_SUITE_P(
    Settings, EngineSettingsTest,
    testing::Values(
        // Files written before the key existed keep talking to the service.
        EngineCase{"NoServiceSection", "[kesto]\napp_id = a\n", EngineKind::kKesto, "chi_sim+eng",
                   ""},
        EngineCase{"NoEngineKey", "[service]\nbase_url = https://h\n", EngineKind::kKesto,
                   "chi_sim+eng", ""},
        EngineCase{"Local", "[service]\nengine = local\n", EngineKind::kLocal, "chi_sim+eng", ""},
        EngineCase{"Tesseract", "[service]\nengine = Tesseract\n", EngineKind::kTesseract,
                   "chi_sim+eng", ""},
        EngineCase{"KestoAnyCase", "[service]\nEngine =  Kesto\n", EngineKind::kKesto,
                   "chi_sim+eng", ""},
        EngineCase{"LocalFromDefault", "[DEFAULT]\nengine = local\n[service]\n", EngineKind::kLocal,
                   "chi_sim+eng", ""},
        EngineCase{"Languages", "[service]\nengine = local\nlanguages = eng\n", EngineKind::kLocal,
                   "eng", ""},
        EngineCase{"EmptyLanguagesDefault", "[service]\nlanguages =\n", EngineKind::kKesto,
                   "chi_sim+eng", ""},
        EngineCase{"UnknownEngine", "[service]\nengine = cloud\n", EngineKind::kKesto,
                   "chi_sim+eng", "takes only kesto, local or tesseract"},
        EngineCase{"UnreadableEngine", "[service]\nengine = 5%\n", EngineKind::kKesto,
                   "chi_sim+eng", "cannot be read"}),
    [](const testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

// Catches a reordered table as well as a changed spelling, because parse_engine goes by position:
// were local and tesseract swapped there, "local" would come back as kTesseract.
TEST(EngineSettings, NamesRoundTrip) {
  for (EngineKind engine : {EngineKind::kKesto, EngineKind::kLocal, EngineKind::kTesseract}) {
    EXPECT_EQ(parse_engine(engine_name(engine)), engine);
  }
  EXPECT_EQ(parse_engine(" LOCAL "), EngineKind::kLocal);
  EXPECT_EQ(parse_engine(""), std::nullopt);
  EXPECT_EQ(parse_engine("Tesseract"), EngineKind::kTesseract);
  EXPECT_EQ(parse_engine("cloud"), std::nullopt);
  EXPECT_EQ(parse_engine("paddle"), std::nullopt);
}

}  // namespace
}  // namespace settings
