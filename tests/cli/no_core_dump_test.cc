// Both programs hold the service's keys once their settings are read. Killed by a signal whose
// default is to dump core, with core dumps allowed as large as they come, they leave no core.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kSettings[] =
    "[kesto]\napp_id = a\napi_key = core-test-api-key\nsecret_key = core-test-secret-key\n"
    "[service]\nengine = kesto\nbase_url = https://127.0.0.1:9\n";

class NoCoreDump : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("no_core_dump_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts `args` in dir_, with core dumps unlimited, without a display, and with `env` added.
  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> entries = env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
        entries.push_back(entry);
      }
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      if (setrlimit(RLIMIT_CORE, &unlimited) != 0 || chdir(dir_.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  // Polls `ready` for up to 60 s while `pid` runs; false when it ended or the time ran out.
  static bool wait_until(pid_t pid, const std::function<bool()>& ready) {
    for (int i = 0; i < 6000; ++i) {
      if (ready()) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Ends `pid` with SIGABRT; whether it left a core, as the kernel reports it and in dir_.
  bool aborted_with_core(pid_t pid) {
    kill(pid, SIGABRT);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    bool core_file = false;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      core_file = core_file || entry.path().filename().string().rfind("core", 0) == 0;
    }
    return WCOREDUMP(status) || core_file;
  }

  fs::path dir_;
};

// Killed while it waits for the image it was given, after it read the settings.
TEST_F(NoCoreDump, KestoOcr) {
  std::ofstream(dir_ / "config.ini") << kSettings;
  const fs::path image = dir_ / "image.png";
  ASSERT_EQ(mkfifo(image.c_str(), 0600), 0) << std::strerror(errno);
  const pid_t pid = start({KESTO_OCR, "--config", (dir_ / "config.ini").string(), image.string()});
  ASSERT_GT(pid, 0);
  // Opening the other end succeeds once the program has opened the image to read it.
  int writer = -1;
  const bool reading =
      wait_until(pid, [&] { return (writer = open(image.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
  EXPECT_TRUE(reading) << "kesto-ocr never opened the image";
  EXPECT_FALSE(aborted_with_core(pid));
  if (writer >= 0) close(writer);
}

#ifdef KESTO_GRAB
// The desktop program as a portable folder of its own, killed once it is up: its one-instance
// socket is there.
TEST_F(NoCoreDump, DesktopProgram) {
  fs::create_directories(dir_ / "config");
  fs::create_directories(dir_ / "run");
  fs::permissions(dir_ / "run", fs::perms::owner_all);
  std::ofstream(dir_ / "config/config.ini") << kSettings;
  fs::copy_file(KESTO_GRAB, dir_ / "kesto-grab");
  const pid_t pid =
      start({(dir_ / "kesto-grab").string()},
            {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir_ / "run").string()});
  ASSERT_GT(pid, 0);
  const bool up = wait_until(pid, [&] { return !fs::is_empty(dir_ / "run"); });
  EXPECT_TRUE(up) << "kesto-grab never made its one-instance socket";
  EXPECT_FALSE(aborted_with_core(pid));
}
#endif

}  // namespace
