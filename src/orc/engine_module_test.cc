// The engines' module as the desktop program loads it: found, it recognises with the engine the
// settings chose; missing, every recognition says so, and nothing is loaded before it is needed.
#include "orc/engine_module.h"

#include <link.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "orc/get_content.h"

namespace {

settings::SettingsDocument settings_text(const std::string& text) {
  settings::SettingsDocument doc;
  doc.parse(text);
  return doc;
}

// A refusing port: the service's engine fails at once with its one message.
const char kRefusingService[] =
    "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nbase_url = http://127.0.0.1:9\n";

bool loaded(const std::string& name) {
  bool found = false;
  std::pair<const std::string*, bool*> want{&name, &found};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* want = static_cast<std::pair<const std::string*, bool*>*>(data);
        if (std::string(info->dlpi_name).find(*want->first) != std::string::npos) {
          *want->second = true;
        }
        return 0;
      },
      &want);
  return found;
}

TEST(EngineModule, LookedForBesideTheProgramThenInTheInstalledLibraryFolder) {
  EXPECT_EQ(orc::engine_module_paths("/opt/k/bin"),
            (std::vector<std::string>{"/opt/k/bin/kesto-engines.so",
                                      "/opt/k/bin/../lib/kesto-grab/kesto-engines.so"}));
}

TEST(EngineModule, LoadedOnlyForTheFirstRecognition) {
  auto engine =
      orc::make_engine_on_demand(settings_text(kRefusingService), "", {KESTO_ENGINES_MODULE});
  engine->warm();  // the service's engine has nothing to load ahead
  EXPECT_FALSE(loaded("kesto-engines.so"));
  EXPECT_FALSE(loaded("libcurl"));
  orc::Job job;
  job.png = "not a png";
  const orc::Recognition result = engine->recognise(job);
  EXPECT_TRUE(loaded("kesto-engines.so"));
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text, orc::kErrorMessage);
}

TEST(EngineModule, MissingModuleFailsEveryRecognitionSayingWhere) {
  const std::vector<std::string> paths = {"/nonexistent/kesto-engines.so", "/also/not/here.so"};
  auto engine = orc::make_engine_on_demand(
      settings_text(std::string(kRefusingService) + "engine = local\n"), "", paths);
  engine->warm();
  for (int i = 0; i < 2; ++i) {
    const orc::Recognition result = engine->recognise(orc::Job{});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text, orc::missing_module_text(paths));
  }
  EXPECT_NE(orc::missing_module_text(paths).find("/also/not/here.so"), std::string::npos);
}

// A module that is there but cannot be loaded is told apart from one that is nowhere.
TEST(EngineModule, DamagedModuleSaysWhichFileAndWhy) {
  const std::string dir = testing::TempDir() + "/engine_module_test";
  std::filesystem::create_directories(dir);
  const std::string damaged = dir + "/kesto-engines.so";
  std::ofstream(damaged) << "not a shared object";
  const std::vector<std::string> paths = {"/nonexistent/kesto-engines.so", damaged};
  auto engine = orc::make_engine_on_demand(settings_text(kRefusingService), "", paths);
  const orc::Recognition result = engine->recognise(orc::Job{});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text.rfind("识别失败：无法载入识别模块 " + damaged + "（", 0), 0u)
      << result.text;
  EXPECT_GT(result.text.size(), orc::unloadable_module_text(damaged, "").size()) << result.text;
  std::filesystem::remove_all(dir);
}

}  // namespace
