#include "settings/settings_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "files/other_user.h"
#include "files/settings_lock.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

constexpr char kFile[] = "[kesto]\napp_id = a\napi_key = b\n\n";

class UpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/settings_update_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    file_ = dir_ + "/config.ini";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  void put(const std::string& bytes) const { std::ofstream(file_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  static std::function<Status(SettingsDocument&)> set_to(std::string section, std::string key,
                                                         std::string value) {
    return [=](SettingsDocument& doc) {
      if (!doc.has_section(section)) doc.add_section(section);
      return doc.set(section, key, value);
    };
  }

  std::string dir_;
  std::string file_;
};

// Writers in separate processes, all let go at once, each setting a key of its own: every round
// ends with every key in the file. Without the lock, each writes back what it read before the
// others' changes, and most rounds lose keys.
TEST_F(UpdateTest, WritersAtTheSameMomentKeepEachOthersKeys) {
  constexpr int kRounds = 20;
  constexpr int kWriters = 4;
  for (int round = 0; round < kRounds; ++round) {
    put(kFile);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(start[1]);
        char go;
        if (read(start[0], &go, 1) != 0) _exit(3);  // returns 0 once the parent closes its end
        const std::string key = "k" + std::to_string(w);
        _exit(update_settings_file(file_, MissingFile::kRefuse,
                                   set_to("kesto", key, "r" + std::to_string(round)))
                  ? 0
                  : 1);
      }
      writers.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // all go
    for (const pid_t pid : writers) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    const std::string text = bytes();
    for (int w = 0; w < kWriters; ++w) {
      EXPECT_NE(text.find("k" + std::to_string(w) + " = r" + std::to_string(round)),
                std::string::npos)
          << "round " << round << ":\n"
          << text;
    }
    ASSERT_FALSE(HasFailure());
  }
}

struct RefusedCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: none
  MissingFile missing;
  bool declines;  // the change refuses
  UpdateStatus::Result result;
  const char* message;  // part of it
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public UpdateTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, NothingWritten) {
  const RefusedCase& c = GetParam();
  if (c.file) put(*c.file);
  bool asked = false;
  const UpdateStatus status = update_settings_file(file_, c.missing, [&](SettingsDocument& doc) {
    asked = true;
    doc.add_section("new");
    return c.declines ? Status::failure("no, thanks") : Status::success();
  });
  EXPECT_EQ(status.result, c.result);
  EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
  EXPECT_EQ(asked, c.declines);
  if (c.file) {
    EXPECT_EQ(bytes(), *c.file);
  } else {
    EXPECT_FALSE(fs::exists(file_));
  }
  // At most the lock file stays beside it; no temporary file.
  std::set<std::string> expected = {".config.ini.lock"};
  if (c.file) expected.insert("config.ini");
  EXPECT_EQ(listing(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Updating, RefusedTest,
    testing::Values(RefusedCase{"ChangeDeclines", kFile, MissingFile::kCreate, true,
                                UpdateStatus::Result::kDeclined, "no, thanks"},
                    RefusedCase{"FileDoesNotParse", "[kesto]\nno delimiter\n", MissingFile::kCreate,
                                false, UpdateStatus::Result::kUnreadable, "line 2"},
                    RefusedCase{"MissingFileRefused", std::nullopt, MissingFile::kRefuse, false,
                                UpdateStatus::Result::kUnreadable, "No such file"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(UpdateTest, MissingFileMadeWhenAllowed) {
  ASSERT_TRUE(update_settings_file(file_, MissingFile::kCreate, set_to("kesto", "app_id", "x")));
  EXPECT_EQ(bytes(), "[kesto]\napp_id = x\n\n");
}

// A writer that does not finish in time is no reason to hang: the wait is bounded and said.
TEST_F(UpdateTest, LockHeldElsewhereEndsTheWaitWithAReason) {
  put(kFile);
  SettingsLock held;
  ASSERT_TRUE(held.acquire(file_, std::chrono::milliseconds(0)));
  const UpdateStatus status = update_settings_file(
      file_, MissingFile::kRefuse, set_to("kesto", "app_id", "x"), std::chrono::milliseconds(50));
  EXPECT_EQ(status.result, UpdateStatus::Result::kNotWritten);
  EXPECT_NE(status.message.find("another program is still writing it"), std::string::npos)
      << status.message;
  EXPECT_EQ(bytes(), kFile);
}

// Writers through a link and through the file itself take the same lock: the one beside the file.
TEST_F(UpdateTest, LinkKeptAndLockedBesideItsTarget) {
  fs::create_directory(dir_ + "/real");
  std::ofstream(dir_ + "/real/settings.ini") << kFile;
  fs::create_symlink("real/settings.ini", file_);
  ASSERT_TRUE(update_settings_file(file_, MissingFile::kRefuse, set_to("kesto", "app_id", "x")));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(bytes(), "[kesto]\napp_id = x\napi_key = b\n\n");
  EXPECT_TRUE(fs::exists(dir_ + "/real/.settings.ini.lock"));
  EXPECT_EQ(listing(), (std::set<std::string>{"config.ini", "real"}));
}

// A folder that takes no new file (no temporary file, no lock file) with a file its user may
// write: the file is written in place and locked through its folder.
TEST_F(UpdateTest, ReadOnlyFolderWithAWritableFile) {
  put(kFile);
  chmod(file_.c_str(), 0600);
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  const auto update = [&] {
    return update_settings_file(file_, MissingFile::kRefuse, set_to("kesto", "app_id", "x"))
        .message;
  };
  std::string failure;
  if (const auto nobody = nobody_uid()) {
    // Root writes anywhere: the user who cannot write the folder is nobody.
    ASSERT_EQ(chown(file_.c_str(), *nobody, -1), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    failure = as_nobody(update);
  } else {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    failure = update();
  }
  EXPECT_EQ(failure, "");
  EXPECT_EQ(bytes(), "[kesto]\napp_id = x\napi_key = b\n\n");
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(listing(), std::set<std::string>{"config.ini"});
}

}  // namespace
}  // namespace settings
