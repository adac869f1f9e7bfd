/*
 * Checks which paths locate derives from a program folder and environment values, and what
 * check_location and create_user_settings then do on a real disk. The first two tests need no
 * files of their own; the others use the Layout fixture, which builds a fresh installation and a
 * portable folder for each test and removes them afterwards. Except through running_location, the
 * XDG and home values are passed to locate directly, so the environment of the test run does not
 * change those results.
 */
#include "settings/resource_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/other_user.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// Needs a regular file named settings_test in the running program's folder. That folder must not
// be a "bin" with the shared settings beside it, or the Location would count as installed.
TEST(ResourcePath, DefaultIsTheProgramsFolder) {
  const Location& files = running_location();
  EXPECT_TRUE(fs::path(files.resource_directory).is_absolute()) << files.resource_directory;
  EXPECT_TRUE(fs::is_regular_file(resource_path(files, "settings_test")));
  // A build folder is not an installation: the settings lie beside the program.
  EXPECT_FALSE(files.installed);
  EXPECT_EQ(settings_file_path(files), files.resource_directory + "/config/config.ini");
}

// None of these folders has to exist. Their last name is not "bin", so locate returns without
// looking at the disk, and settings_file_path makes nothing for a Location that is not installed.
TEST(ResourcePath, JoinsUnderTheFolderWithoutChecking) {
  EXPECT_EQ(resource_path(locate("/nowhere/kesto", nullptr, nullptr), "image/logo.ico"),
            "/nowhere/kesto/image/logo.ico");
  EXPECT_EQ(settings_file_path(locate("/nowhere/kesto/", nullptr, nullptr)),
            "/nowhere/kesto/config/config.ini");
  EXPECT_EQ(resource_path(locate("/", nullptr, nullptr), "config/config.ini"),
            "/config/config.ini");
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Missing parent folders are made and old content is replaced. The temporary stream closes at the
// end of its statement, so the caller can read the file at once.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A path that stat cannot examine gives 0, which none of the expected modes equals.
unsigned mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A scratch tree: <root>/prefix holds an installation, <root>/home the user's home.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart; the remove_all below clears what
    // an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() /
            ("kesto-layout-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/libexec");
    fs::create_directories(root_ / "portable");
    // This file is what makes prefix/bin count as installed. prefix/libexec shares the prefix, so
    // only its name sets it apart.
    write_file(root_ / "prefix/share/kesto-grab/config/config.ini", kFactory);
    write_file(root_ / "portable/config/config.ini", "[kesto]\n");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  static constexpr char kFactory[] = "# factory\n[kesto]\napp_id = a\n\n[default]\napp_id = a\n";
  fs::path root_;
};

TEST_F(Layout, InstalledOnlyInBinBesideTheSharedFactoryFile) {
  struct Case {
    const char* name;
    std::string program_directory;
    const char* xdg;
    const char* home;
    bool installed;
    std::string resources;
    std::string settings;
  };
  // The rows keep plain pointers into these two strings, so both must outlive the table.
  const std::string xdg = at("xdg");
  const std::string home = at("home");
  // The second and third rows each miss one condition: portable/bin has the name but no shared
  // settings, prefix/libexec has the settings but not the name. The last three show that a null,
  // an empty and a relative XDG value all lead to .config under home.
  const Case cases[] = {
      {"PortableFolder", at("portable"), xdg.c_str(), home.c_str(), false, at("portable"),
       at("portable/config/config.ini")},
      {"BinWithoutFactory", at("portable/bin"), xdg.c_str(), home.c_str(), false,
       at("portable/bin"), at("portable/bin/config/config.ini")},
      {"NotBin", at("prefix/libexec"), xdg.c_str(), home.c_str(), false, at("prefix/libexec"),
       at("prefix/libexec/config/config.ini")},
      {"InstalledXdg", at("prefix/bin"), xdg.c_str(), home.c_str(), true,
       at("prefix/share/kesto-grab"), at("xdg/kesto-grab/config.ini")},
      {"InstalledTrailingSlash", at("prefix/bin/"), xdg.c_str(), home.c_str(), true,
       at("prefix/share/kesto-grab"), at("xdg/kesto-grab/config.ini")},
      {"InstalledNoXdg", at("prefix/bin"), nullptr, home.c_str(), true,
       at("prefix/share/kesto-grab"), at("home/.config/kesto-grab/config.ini")},
      {"InstalledEmptyXdg", at("prefix/bin"), "", home.c_str(), true, at("prefix/share/kesto-grab"),
       at("home/.config/kesto-grab/config.ini")},
      {"InstalledRelativeXdgIgnored", at("prefix/bin"), "relative/cfg", home.c_str(), true,
       at("prefix/share/kesto-grab"), at("home/.config/kesto-grab/config.ini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Location location = locate(c.program_directory, c.xdg, c.home);
    EXPECT_EQ(location.installed, c.installed);
    EXPECT_EQ(location.resource_directory, c.resources);
    EXPECT_EQ(location.settings_file, c.settings);
  }
}

TEST_F(Layout, FirstStartCopiesTheFactoryFileOwnerOnly) {
  // Neither xdg nor xdg/deeper exists yet, so the folders are made at three levels down to
  // kesto-grab. The null home does not matter, because the XDG path is absolute.
  const Location location = locate(at("prefix/bin"), at("xdg/deeper").c_str(), nullptr);
  ASSERT_TRUE(create_user_settings(location).ok);
  EXPECT_EQ(read_all(location.settings_file), kFactory);
  EXPECT_EQ(mode_of(location.settings_file), 0600u);
  EXPECT_EQ(mode_of(at("xdg/deeper/kesto-grab")), 0700u);

  // Later starts keep whatever the user has, even an empty file.
  write_file(location.settings_file, "");
  ASSERT_TRUE(create_user_settings(location).ok);
  EXPECT_EQ(read_all(location.settings_file), "");
}

TEST_F(Layout, NothingIsMadeForAPortableFolderOrWithoutAFactoryFile) {
  // With its settings file gone, the portable folder would show it if one were created; success
  // here means that nothing was attempted.
  fs::remove(at("portable/config/config.ini"));
  EXPECT_TRUE(create_user_settings(locate(at("portable"), at("xdg").c_str(), nullptr)).ok);
  EXPECT_FALSE(fs::exists(at("portable/config/config.ini")));
  EXPECT_FALSE(fs::exists(at("xdg")));

  // locate has to run before the factory file is removed. Afterwards prefix/bin would no longer
  // count as installed, and create_user_settings would succeed without doing anything.
  Location installed = locate(at("prefix/bin"), at("xdg").c_str(), nullptr);
  fs::remove(at("prefix/share/kesto-grab/config/config.ini"));
  EXPECT_FALSE(create_user_settings(installed).ok);
  EXPECT_FALSE(fs::exists(installed.settings_file));
}

// XDG_CONFIG_HOME (or HOME) pointing into someone else's home, as under sudo, is refused: their
// settings are not read, and nothing is made or written there.
TEST_F(Layout, SettingsFolderOfAnotherUserIsRefused) {
  const auto nobody = nobody_uid();
  if (!nobody) GTEST_SKIP() << "needs root and the user nobody to own a folder of another user";
  fs::create_directories(at("theirs/with-folder/kesto-grab"));
  fs::create_directories(at("theirs/without-folder"));
  for (const char* folder :
       {"theirs/with-folder/kesto-grab", "theirs/with-folder", "theirs/without-folder"}) {
    // The group argument -1 leaves the group as it is; only the owner changes.
    ASSERT_EQ(chown(at(folder).c_str(), *nobody, -1), 0);
  }
  // The two cases reach the refusal differently: in with-folder the kesto-grab folder exists and
  // is checked itself, while in without-folder it is missing and the check climbs one step to its
  // parent.
  for (const char* xdg : {"theirs/with-folder", "theirs/without-folder"}) {
    SCOPED_TRACE(xdg);
    const Location location = locate(at("prefix/bin"), at(xdg).c_str(), nullptr);
    const Status checked = check_location(location);
    EXPECT_FALSE(checked);
    EXPECT_NE(checked.message.find(" is a folder of another user"), std::string::npos)
        << checked.message;
    EXPECT_FALSE(create_user_settings(location));
    // Root could write into these folders, so the missing file shows that the refusal came before
    // any attempt to create it.
    EXPECT_FALSE(fs::exists(location.settings_file));
  }
  // The user's own folder, and one still to be made inside it, are fine.
  EXPECT_TRUE(check_location(locate(at("prefix/bin"), at("xdg/deeper").c_str(), nullptr)));
  // Until now xdg did not exist and the check climbed to the scratch root; from here on it stops
  // at xdg itself.
  fs::create_directories(at("xdg"));
  EXPECT_TRUE(check_location(locate(at("prefix/bin"), at("xdg").c_str(), nullptr)));
}

}  // namespace
}  // namespace settings
