/*
 * Checks what make_engine builds from a settings text and an optional override: the kind it
 * reports, the class of the engine and which problem texts are filled. A table of cases covers the
 * choice of engine; a separate test covers service keys that must end in an engine failing its
 * recognitions. Both parse the text into a fresh document first. The table's engines are made but
 * not asked to recognise anything.
 */
#include "orc/make_engine.h"

#include <gtest/gtest.h>

#include "ppocr/ppocr_engine.h"
#include "service/kesto_engine.h"
#include "tesseract/local_engine.h"

namespace orc {
namespace {

using settings::EngineKind;

// One row: with `override` empty, the text chooses the engine. The two flags say only whether a
// problem text is present, not what it says.
struct FactoryCase {
  const char* name;
  const char* text;
  std::optional<EngineKind> override;
  EngineKind kind;
  bool settings_problem;
  bool credentials_problem;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.name; }

class MakeEngineTest : public testing::TestWithParam<FactoryCase> {};

TEST_P(MakeEngineTest, MakesTheChosenEngine) {
  const FactoryCase& c = GetParam();
  settings::SettingsDocument doc;
  // A text that failed to parse could still give the default engine and pass for the wrong reason.
  ASSERT_EQ(doc.parse(c.text), settings::SettingsDocument::LoadResult::kLoaded);
  const EngineChoice choice = make_engine(doc, "/etc/k/config.ini", c.override);
  ASSERT_NE(choice.engine, nullptr);
  EXPECT_EQ(choice.kind, c.kind);
  // `kind` is a field apart from the engine, so the class is checked too.
  if (c.kind == EngineKind::kLocal) {
    EXPECT_NE(dynamic_cast<PpocrEngine*>(choice.engine.get()), nullptr);
  } else if (c.kind == EngineKind::kTesseract) {
    EXPECT_NE(dynamic_cast<LocalEngine*>(choice.engine.get()), nullptr);
  } else {
    EXPECT_NE(dynamic_cast<KestoEngine*>(choice.engine.get()), nullptr);
  }
  EXPECT_EQ(!choice.settings_problem.empty(), c.settings_problem) << choice.settings_problem;
  EXPECT_EQ(!choice.credentials_problem.empty(), c.credentials_problem)
      << choice.credentials_problem;
}

// All three credentials and no [service] section: the engine falls to its default and no
// credentials problem is due.
constexpr char kTriple[] = "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n";

// Rows such as Local hold no credentials yet expect no problem, since make_engine returns before
// it reads the service's settings. ServiceWithoutCredentials still gets a KestoEngine, made with
// empty credentials. `engine = x` gives a settings problem only without an override, because
// make_engine does not pass the problem on when an override decides.
INSTANTIATE_TEST_SUITE_P(
    Settings, MakeEngineTest,
    testing::Values(
        FactoryCase{"NoKeyMeansTheService", kTriple, std::nullopt, EngineKind::kKesto, false,
                    false},
        FactoryCase{"Local", "[service]\nengine = local\n", std::nullopt, EngineKind::kLocal, false,
                    false},
        FactoryCase{"Tesseract", "[service]\nengine = tesseract\n", std::nullopt,
                    EngineKind::kTesseract, false, false},
        FactoryCase{"OverrideToTesseract", "[service]\nengine = local\n", EngineKind::kTesseract,
                    EngineKind::kTesseract, false, false},
        FactoryCase{"ServiceWithoutCredentials", "[service]\nengine = kesto\n", std::nullopt,
                    EngineKind::kKesto, false, true},
        FactoryCase{"OverrideToLocal", kTriple, EngineKind::kLocal, EngineKind::kLocal, false,
                    false},
        FactoryCase{"OverrideToService",
                    "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nengine = local\n",
                    EngineKind::kKesto, EngineKind::kKesto, false, false},
        FactoryCase{"UnknownFallsBackToService",
                    "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nengine = x\n",
                    std::nullopt, EngineKind::kKesto, true, false},
        FactoryCase{"OverrideHidesUnknown", "[service]\nengine = x\n", EngineKind::kLocal,
                    EngineKind::kLocal, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An address or CA bundle the file holds but that cannot be read is not replaced by the
// production service, and a plain-http address elsewhere would carry the secret key in clear
// text: every recognition fails, saying which key to mend, and nothing is sent.
TEST(MakeEngine, ServiceKeysThatMustNotBeFollowedReachNoService) {
  struct Case {
    const char* key;
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {"base_url", "https://h/%(x)s",
       "识别失败：配置 [service] 中 base_url 的值无法读取，未连接识别服务"},
      {"ca_file", "https://h/%(x)s",
       "识别失败：配置 [service] 中 ca_file 的值无法读取，未连接识别服务"},
      {"base_url", "http://svc.example",
       "识别失败：配置 [service] 中 base_url 不是 https 地址，未连接识别服务"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    settings::SettingsDocument doc;
    // The credentials are complete, so the added service key is what makes the recognition fail.
    ASSERT_EQ(doc.parse(std::string(kTriple) + "[service]\n" + c.key + " = " + c.value + "\n"),
              settings::SettingsDocument::LoadResult::kLoaded);
    const EngineChoice choice = make_engine(doc, "/etc/k/config.ini");
    // The kind still names the service: make_engine sets it before it finds the fault.
    EXPECT_EQ(choice.kind, EngineKind::kKesto);
    EXPECT_NE(choice.service_problem.find(c.key), std::string::npos) << choice.service_problem;
    ASSERT_NE(choice.engine, nullptr);
    EXPECT_EQ(dynamic_cast<KestoEngine*>(choice.engine.get()), nullptr);
    Job job;
    // No real picture is needed: this engine answers without looking at the job.
    job.png = "png";
    const Recognition result = choice.engine->recognise(job);
    EXPECT_EQ(result.outcome, Recognition::Outcome::kMisconfigured);
    EXPECT_EQ(result.text, c.text);
    // The local engine needs no service: the same file still serves it.
    EXPECT_TRUE(make_engine(doc, "/etc/k/config.ini", EngineKind::kLocal).service_problem.empty());
  }
}

}  // namespace
}  // namespace orc
