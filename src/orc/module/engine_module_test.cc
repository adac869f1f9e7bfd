// The engines' module as the desktop program loads it: found, it recognises with the engine the
// settings chose; missing, every recognition says so, and nothing is loaded before it is needed.
#include "orc/engine_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "common/private_memory.h"
#include "orc/recognition.h"
#include "settings/resource_path.h"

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
  const std::vector<std::string> installed = {KESTO_INSTALLED_MODULE};
  const struct {
    const char* name;
    std::optional<std::string> program_directory;
    std::vector<std::string> paths;
  } cases[] = {
      {"own folder known",
       "/opt/k/bin",
       {"/opt/k/bin/kesto-engines.so", "/opt/k/bin/../lib/kesto-grab/kesto-engines.so"}},
      // Without its own folder the program never looks where it was started from.
      {"own folder unknown", std::nullopt, installed},
      {"relative folder", "bin", installed},
      {"empty folder", "", installed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orc::engine_module_paths(c.program_directory), c.paths);
  }
}

// The shipped engine's module carries the local engine alone; the other engines come from the
// module with everything.
TEST(EngineModule, EachEngineComesFromItsModule) {
  using settings::EngineKind;
  const struct {
    EngineKind kind;
    const char* module;
  } cases[] = {
      {EngineKind::kLocal, "kesto-engine-local.so"},
      {EngineKind::kTesseract, "kesto-engines.so"},
      {EngineKind::kKesto, "kesto-engines.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    EXPECT_EQ(orc::engine_module_name(c.kind), c.module);
    EXPECT_EQ(orc::engine_module_paths("/opt/k/bin", orc::engine_module_name(c.kind)).front(),
              std::string("/opt/k/bin/") + c.module);
  }
}

// What a recognition through each module maps into a fresh process (module_maps): the local
// engine's module brings neither Tesseract and its OpenMP nor libcurl and the TLS libraries,
// several of which glibc never unloads once mapped, nor Leptonica and the image libraries it
// pulls in (it reads PNG and JPEG itself).
TEST(EngineModule, LocalRecognitionMapsNoneOfTheOtherEnginesLibraries) {
  using Outcome = orc::Recognition::Outcome;
  const struct {
    const char* kind;
    const char* module;
    std::vector<std::string> mapped;
    std::vector<std::string> not_mapped;
  } cases[] = {
      {"local",
       KESTO_LOCAL_ENGINE_MODULE,
       {"kesto-engine-local.so", "libZXing"},
       {"kesto-engines.so", "libtesseract", "libgomp", "libcurl", "libssl", "libcrypto",
        "libgnutls", "liblept", "libtiff", "libwebp", "libgif", "libopenjp2"}},
      // The same listing sees them where they are used.
      {"tesseract",
       KESTO_ENGINES_MODULE,
       {"kesto-engines.so", "libtesseract", "libcurl", "liblept", "libtiff"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string command =
        std::string(KESTO_MODULE_MAPS) + " " + c.kind + " " + c.module + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    ASSERT_EQ(pclose(out), 0) << said;
    const auto outcome = static_cast<Outcome>(std::stoi(said));
    EXPECT_NE(outcome, Outcome::kNoModule);
    for (const std::string& name : c.mapped) {
      EXPECT_NE(said.find(name), std::string::npos) << name << " not mapped";
    }
    for (const std::string& name : c.not_mapped) {
      EXPECT_EQ(said.find(name), std::string::npos) << name << " mapped";
    }
    // Where the runtime and models are staged, the blank picture went through the detector.
    if (std::string(c.kind) == "local" && outcome != Outcome::kNoLanguageData) {
      EXPECT_EQ(outcome, Outcome::kNoText);
      EXPECT_NE(said.find("libonnxruntime"), std::string::npos);
    }
  }
}

// Settings meant for another engine sent to the local engine's module make nothing there,
// rather than an engine they did not ask for.
TEST(EngineModule, LocalModuleMakesOnlyTheLocalEngine) {
  void* module = dlopen(KESTO_LOCAL_ENGINE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto make =
      reinterpret_cast<decltype(&kesto_engines_make_v2)>(dlsym(module, orc::kEngineModuleEntry));
  ASSERT_NE(make, nullptr);
  const struct {
    const char* settings;
    bool made;
  } cases[] = {
      {"[service]\nengine = local\n", true},
      {"[service]\nengine = tesseract\n", false},
      {kRefusingService, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::string text = c.settings;
    const KestoEngineSettings plain{text.data(), text.size(), "", 0};
    std::shared_ptr<orc::Engine> engine;
    make(&plain, &engine);
    EXPECT_EQ(engine != nullptr, c.made);
  }
}

// The real lookup without /proc: run in a child with /proc unmounted in a mount namespace of its
// own, from a folder that holds a planted module and planted settings.
TEST(EngineModule, WithoutProcNothingIsTakenFromTheWorkingDirectory) {
  std::filesystem::create_directories(testing::TempDir() + "/engine_module_planted/config");
  // As the working directory reads back: the names compared below are built from it.
  const std::string dir =
      std::filesystem::canonical(testing::TempDir() + "/engine_module_planted").string();
  std::filesystem::copy_file(KESTO_ENGINES_MODULE, dir + "/kesto-engines.so",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir + "/config/config.ini") << kRefusingService;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0) {
      _exit(77);
    }
    char target[16];
    if (readlink("/proc/self/exe", target, sizeof target) >= 0) _exit(1);
    if (chdir(dir.c_str()) != 0) _exit(4);
    if (settings::running_location().resource_directory.rfind(dir, 0) == 0) _exit(3);
    auto engine = orc::make_engine_on_demand(settings_text(kRefusingService), "",
                                             orc::engine_module_paths_of_this_program());
    engine->recognise(orc::Job{});
    _exit(loaded(dir) ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  if (code == 77) {
    GTEST_SKIP() << "cannot unmount /proc in a mount namespace of its own (root only)";
  }
  EXPECT_NE(code, 1) << "/proc could not be taken away";
  EXPECT_NE(code, 2) << "the module in the working directory was loaded";
  EXPECT_NE(code, 3) << "the settings in the working directory were used";
  EXPECT_NE(code, 4) << "cannot enter " << dir;
  EXPECT_EQ(code, 0);
}

// The programs keep their memory private first thing; the module is still found from their own
// folder, which they read from /proc/self.
TEST(EngineModule, FoundBesideAProgramThatKeepsItsMemoryPrivate) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root may read any process's /proc files: the check means something only for another user.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    if (!common::keep_memory_private() || prctl(PR_GET_DUMPABLE) != 0) _exit(1);
    const std::vector<std::string> paths = orc::engine_module_paths_of_this_program();
    _exit(!paths.empty() && paths.front() == KESTO_ENGINES_MODULE ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the process is still dumpable";
  EXPECT_EQ(WEXITSTATUS(status), 0);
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

// Only a module that no one but root and this user could have changed is loaded; the refusal
// names the file or folder and what is wrong with it.
TEST(EngineModule, ModuleOthersCouldChangeIsRefused) {
  namespace fs = std::filesystem;
  const bool root = geteuid() == 0;
  fs::create_directories(testing::TempDir() + "/engine_module_trust");
  const std::string dir = fs::canonical(testing::TempDir() + "/engine_module_trust").string();
  const std::string module = dir + "/kesto-engines.so";
  const std::string group_writable = "可被组或其他用户写入";
  const struct {
    const char* name;
    fs::perms file_mode;
    fs::perms folder_mode;
    uid_t file_owner;  // 0: left as it is
    bool through_link;
    std::string reason;  // empty: loaded
  } cases[] = {
      {"owner-writable", fs::perms(0755), fs::perms(0755), 0, false, ""},
      {"sticky folder others write", fs::perms(0644), fs::perms(01777), 0, false, ""},
      {"group-writable file", fs::perms(0664), fs::perms(0755), 0, false, "文件" + group_writable},
      {"world-writable file", fs::perms(0646), fs::perms(0755), 0, false, "文件" + group_writable},
      {"group-writable folder", fs::perms(0644), fs::perms(0775), 0, false,
       "文件夹 " + dir + " " + group_writable},
      {"link to a group-writable file", fs::perms(0664), fs::perms(0755), 0, true,
       "文件 " + module + group_writable},
      {"another user's file", fs::perms(0644), fs::perms(0755), 12345, false,
       "文件属于其他用户（uid 12345）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_owner != 0 && !root) {
      std::printf("SKIP case \"%s\": only root can give a file to another user\n", c.name);
      continue;
    }
    fs::permissions(dir, fs::perms(0755));
    // A new file each time: one loaded earlier stays mapped, and must not be written over.
    fs::remove(module);
    fs::copy_file(KESTO_ENGINES_MODULE, module);
    fs::permissions(module, c.file_mode);
    if (c.file_owner != 0) {
      ASSERT_EQ(chown(module.c_str(), c.file_owner, -1), 0);
    }
    const std::string link = dir + "/link.so";
    fs::remove(link);
    if (c.through_link) fs::create_symlink(module, link);
    fs::permissions(dir, c.folder_mode);
    const std::string path = c.through_link ? link : module;

    auto engine = orc::make_engine_on_demand(settings_text(kRefusingService), "", {path});
    const orc::Recognition result = engine->recognise(orc::Job{});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text, c.reason.empty() ? std::string(orc::kErrorMessage)
                                            : orc::refused_module_text(path, c.reason));
  }
  fs::permissions(dir, fs::perms(0755));
  fs::remove_all(dir);
}

TEST(EngineModule, MissingModuleFailsEveryRecognitionSayingWhere) {
  const std::vector<std::string> paths = {"/nonexistent/kesto-engines.so", "/also/not/here.so"};
  auto engine = orc::make_engine_on_demand(
      settings_text(std::string(kRefusingService) + "engine = local\n"), "", paths);
  engine->warm();
  for (int i = 0; i < 2; ++i) {
    const orc::Recognition result = engine->recognise(orc::Job{});
    EXPECT_EQ(result.outcome, orc::Recognition::Outcome::kNoModule);
    EXPECT_EQ(result.text, orc::missing_module_text(paths));
  }
  EXPECT_NE(orc::missing_module_text(paths).find("/also/not/here.so"), std::string::npos);
}

// The entry reads the settings as bytes of the given lengths, neither ended by NUL: what follows
// them (here text that would not parse) is none of its business.
TEST(EngineModule, EntryTakesTheSettingsAsPlainBytes) {
  void* module = dlopen(KESTO_ENGINES_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto make =
      reinterpret_cast<decltype(&kesto_engines_make_v2)>(dlsym(module, orc::kEngineModuleEntry));
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(dlsym(module, "kesto_engines_make_v1"), nullptr);

  const std::string settings = "[service]\nbase_url = http://192.0.2.1/\n";
  const std::string path = "/nowhere/kesto/settings.ini";
  const std::string buffer = settings + "[broken" + path + "/more";
  const KestoEngineSettings plain{buffer.data(), settings.size(),
                                  buffer.data() + settings.size() + 7, path.size()};
  std::shared_ptr<orc::Engine> engine;
  make(&plain, &engine);
  ASSERT_NE(engine, nullptr);
  orc::Job job;
  job.png = "not a png";
  const orc::Recognition result = engine->recognise(job);
  EXPECT_EQ(result.outcome, orc::Recognition::Outcome::kMisconfigured) << result.text;
  EXPECT_NE(result.text.find("base_url"), std::string::npos) << result.text;
}

// A program that ends while the local engine's data is loading, or just after, lets go of the
// engine first: Tesseract's own cache, which goes at exit, finds no model still holding it and
// has nothing to say. When the end comes in the load varies with the machine: several runs.
TEST(EngineModule, ProgramEndsQuietlyWhileTheLocalEngineLoads) {
  struct Run {
    std::string delay_ms;
    std::string err;
    pid_t pid = -1;
  };
  std::vector<Run> runs;
  for (const char* delay_ms : {"150", "500", "1000", "1600"}) {
    runs.push_back({delay_ms, testing::TempDir() + "/warm_and_exit_" + delay_ms + ".err"});
  }
  for (Run& run : runs) {
    const int err = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    run.pid = fork();
    ASSERT_GE(run.pid, 0);
    if (run.pid == 0) {
      dup2(err, STDERR_FILENO);
      execl(KESTO_WARM_AND_EXIT, KESTO_WARM_AND_EXIT, KESTO_ENGINES_MODULE, run.delay_ms.c_str(),
            nullptr);
      _exit(127);
    }
    close(err);
  }
  for (const Run& run : runs) {
    SCOPED_TRACE("ended after " + run.delay_ms + " ms");
    int status = 0;
    ASSERT_EQ(waitpid(run.pid, &status, 0), run.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::ifstream err(run.err);
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "");
    std::filesystem::remove(run.err);
  }
}

// A module that is there but cannot be loaded is told apart from one that is nowhere.
TEST(EngineModule, DamagedModuleSaysWhichFileAndWhy) {
  const std::string dir = testing::TempDir() + "/engine_module_test";
  std::filesystem::create_directories(dir);
  const std::string damaged = dir + "/kesto-engines.so";
  std::ofstream(damaged) << "not a shared object";
  // Whatever the umask: a file others could change would be refused before it is tried.
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(damaged, std::filesystem::perms(0644));
  const std::vector<std::string> paths = {"/nonexistent/kesto-engines.so", damaged};
  auto engine = orc::make_engine_on_demand(settings_text(kRefusingService), "", paths);
  const orc::Recognition result = engine->recognise(orc::Job{});
  EXPECT_EQ(result.outcome, orc::Recognition::Outcome::kNoModule);
  EXPECT_EQ(result.text.rfind("识别失败：无法载入识别模块 " + damaged + "（", 0), 0u)
      << result.text;
  EXPECT_GT(result.text.size(), orc::unloadable_module_text(damaged, "").size()) << result.text;
  std::filesystem::remove_all(dir);
}

}  // namespace
