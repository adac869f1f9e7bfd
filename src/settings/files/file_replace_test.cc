/*
 * Exercises replace_file on real files in a fresh folder for each test. The cases cover both ways
 * of writing, by rename and in place, and check the content, the mode and the names left in the
 * folder, so a forgotten temporary file fails a test. Failures are provoked by awkward paths, a
 * small file-size limit, read-only modes and files of another user. Process-wide state that a test
 * changes, such as the umask or a limit, is put back before the assertions on the result.
 */
#include "files/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "files/other_user.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

class ReplaceFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char name[] = "/tmp/settings_write_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    write_file(path(name), bytes);
    // Set separately because the umask may have cut the mode the stream created the file with, and
    // an existing file would keep its old one.
    chmod(path(name).c_str(), mode);
  }
  static std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static struct stat stat_of(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st;
  }
  static mode_t mode_of(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    // Drops the file type bits, so the result compares directly with a value such as 0600.
    return st.st_mode & 07777;
  }
  // Every name below `folder`, so a left-over temporary file shows.
  static std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    // Links to folders are not followed by default, so each link is listed as a name of its own.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(entry.path().lexically_relative(folder).string());
    }
    return names;
  }

  std::string dir_;
};

struct ModeCase {
  const char* name;
  mode_t umask;
  // Whether an older file with mode 0664 is there first; the result must be 0600 in both cases.
  bool existing;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReplaceFileModeTest : public ReplaceFileTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ReplaceFileModeTest, ExactBytesOwnerOnlyNoLeftovers) {
  const ModeCase& c = GetParam();
  // The old content is longer than the new, so bytes left over from it would show in the
  // comparison.
  if (c.existing) put("config.ini", "old content that is longer than the new one\n", 0664);
  mode_t previous = umask(c.umask);
  Status status = replace_file(path("config.ini"), "[s]\nk = v\n\n").status;
  // Restored before the first ASSERT, which would leave the test early and pass the changed umask
  // on to later ones.
  umask(previous);
  ASSERT_TRUE(status) << status.message;
  EXPECT_EQ(bytes_of(path("config.ini")), "[s]\nk = v\n\n");
  EXPECT_EQ(mode_of(path("config.ini")), 0600u);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"config.ini"});
}

// With umask 0277, mkostemp's 0600 is reduced to 0400; only the fchmod in replace_file brings the
// owner's write permission back. The old file is made before that umask applies.
INSTANTIATE_TEST_SUITE_P(Writing, ReplaceFileModeTest,
                         testing::Values(ModeCase{"NewFileOpenUmask", 0, false},
                                         ModeCase{"ExistingFileOpenUmask", 0, true},
                                         ModeCase{"ExistingFileUsualUmask", 022, true},
                                         ModeCase{"UmaskWithoutOwnerWrite", 0277, true}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                           return info.param.name;
                         });

struct FailureCase {
  const char* name;
  std::function<void(const std::string& dir)> arrange;
  const char* target;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReplaceFileFailureTest : public ReplaceFileTest,
                               public testing::WithParamInterface<FailureCase> {};

TEST_P(ReplaceFileFailureTest, FailsCleanlyAndTouchesNothing) {
  const FailureCase& c = GetParam();
  // Serves as the bystander that must stay unchanged, and in FolderIsAFile as the plain file used
  // as a folder.
  put("keep.ini", "[s]\nk = old\n");
  c.arrange(dir_);
  const auto before = listing(dir_);
  Status status = replace_file(path(c.target), "[s]\nk = new\n\n").status;
  EXPECT_FALSE(status);
  // The message has to name a path; looking for the test folder fits every case, whichever step
  // fails.
  EXPECT_NE(status.message.find(dir_), std::string::npos) << status.message;
  EXPECT_EQ(listing(dir_), before);
  EXPECT_EQ(bytes_of(path("keep.ini")), "[s]\nk = old\n");
}

// The cases stop at different steps. With TargetIsDirectory the temporary file is already written
// when rename refuses, so it has to be removed again. FolderMissing passes resolve_target, since a
// missing target is allowed, and fails at creating the temporary file. FolderIsAFile fails in
// lstat with ENOTDIR, and SymlinkLoop goes from a.ini to b.ini and back until the hop limit gives
// ELOOP.
INSTANTIATE_TEST_SUITE_P(
    Writing, ReplaceFileFailureTest,
    testing::Values(FailureCase{"TargetIsDirectory",
                                [](const std::string& dir) {
                                  fs::create_directory(dir + "/config.ini");
                                  write_file(dir + "/config.ini/inside", "x");
                                },
                                "config.ini"},
                    FailureCase{"FolderMissing", [](const std::string&) {}, "missing/config.ini"},
                    FailureCase{"FolderIsAFile", [](const std::string&) {}, "keep.ini/config.ini"},
                    FailureCase{"SymlinkLoop",
                                [](const std::string& dir) {
                                  fs::create_symlink("b.ini", dir + "/a.ini");
                                  fs::create_symlink("a.ini", dir + "/b.ini");
                                },
                                "a.ini"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Running as root, permissions cannot make a write fail; a file-size limit of 16 bytes can,
// half-way through the content.
WriteStatus replace_under_small_file_limit(const std::string& file, const std::string& content) {
  struct rlimit previous {};
  // ADD_FAILURE, because the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  if (getrlimit(RLIMIT_FSIZE, &previous) != 0) ADD_FAILURE() << "getrlimit";
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of 4096 bytes
  // the first write stores 16 and the next one fails, which takes write_all through a short write
  // and then an error.
  small.rlim_cur = 16;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "setrlimit";
  WriteStatus written = replace_file(file, content);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);
  return written;
}

// A write that fails half-way keeps the old file: exactly where writing in place would have lost
// it.
TEST_F(ReplaceFileTest, FailureMidWriteKeepsOldFile) {
  put("config.ini", "[s]\nk = old\n", 0600);
  Status status = replace_under_small_file_limit(path("config.ini"), std::string(4096, 'x')).status;

  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("File too large"), std::string::npos) << status.message;
  EXPECT_EQ(bytes_of(path("config.ini")), "[s]\nk = old\n");
  EXPECT_EQ(listing(dir_), std::set<std::string>{"config.ini"});
}

// A rename would leave the other name with the old content: the file is written in place.
TEST_F(ReplaceFileTest, HardLinkKeepsBothNames) {
  put("config.ini", "old content, longer than the new one\n", 0644);
  fs::create_hard_link(path("config.ini"), path("other.ini"));
  // The same inode afterwards proves that the file was written in place; a rename would have
  // brought in a new one.
  const ino_t inode = stat_of(path("config.ini")).st_ino;

  ASSERT_TRUE(replace_file(path("config.ini"), "new\n"));
  for (const char* name : {"config.ini", "other.ini"}) {
    EXPECT_EQ(bytes_of(path(name)), "new\n") << name;
    EXPECT_EQ(stat_of(path(name)).st_ino, inode) << name;
    EXPECT_EQ(mode_of(path(name)), 0600u) << name;
  }
  EXPECT_EQ(stat_of(path("config.ini")).st_nlink, 2u);
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"config.ini", "other.ini"}));
}

// The user took away write permission on purpose: the file is not swapped for a writable one,
// even by root, whom permissions would not stop.
TEST_F(ReplaceFileTest, ReadOnlyFileIsRefusedAndKept) {
  // None of these modes has the owner's write bit, 0200, which refuse_read_only tests before it
  // asks about access. That is why the result is the same for root.
  for (const mode_t mode : {0400, 0444, 0500}) {
    SCOPED_TRACE(mode);
    put("config.ini", "[s]\nk = old\n", mode);
    const WriteStatus written = replace_file(path("config.ini"), "[s]\nk = new\n\n");
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.damaged);
    EXPECT_EQ(written.status.message,
              "cannot write " + path("config.ini") + ": the file is read-only");
    EXPECT_EQ(bytes_of(path("config.ini")), "[s]\nk = old\n");
    EXPECT_EQ(mode_of(path("config.ini")), mode);
    EXPECT_EQ(listing(dir_), std::set<std::string>{"config.ini"});
    // Makes the file writable again, since without root the next round's put could not open it.
    chmod(path("config.ini").c_str(), 0600);
  }
}

// A write in place that fails half-way (here at a file-size limit, as on a full disk) puts the
// old content back.
TEST_F(ReplaceFileTest, FailureInPlacePutsTheOldContentBack) {
  // These 12 bytes fit under the 16-byte limit, which is still in force while the old content is
  // put back. A longer old content could not be restored here.
  put("config.ini", "[s]\nk = old\n", 0600);
  // The second name is what sends replace_file to write_in_place.
  fs::create_hard_link(path("config.ini"), path("other.ini"));
  const WriteStatus written =
      replace_under_small_file_limit(path("config.ini"), std::string(4096, 'x'));

  EXPECT_FALSE(written);
  EXPECT_FALSE(written.damaged);
  EXPECT_NE(written.status.message.find("File too large"), std::string::npos)
      << written.status.message;
  EXPECT_EQ(bytes_of(path("other.ini")), "[s]\nk = old\n");
  EXPECT_EQ(stat_of(path("config.ini")).st_nlink, 2u);
  EXPECT_EQ(listing(dir_), (std::set<std::string>{"config.ini", "other.ini"}));
}

// A link into another user's files is not written through, whether its target exists or not.
TEST_F(ReplaceFileTest, LinkIntoAnotherUsersFilesIsRefused) {
  const auto nobody = nobody_uid();
  if (!nobody) GTEST_SKIP() << "needs root and the user nobody to own a file of another user";
  fs::create_directory(path("theirs"));
  put("theirs/file.ini", "theirs\n", 0666);
  // A group of -1 leaves the group as it is; only the owner changes.
  ASSERT_EQ(chown(path("theirs/file.ini").c_str(), *nobody, -1), 0);
  ASSERT_EQ(chown(path("theirs").c_str(), *nobody, -1), 0);
  // For the existing file its own owner decides; for new.ini, which does not exist, resolve_target
  // looks at the owner of the folder theirs.
  for (const char* to : {"theirs/file.ini", "theirs/new.ini"}) {
    SCOPED_TRACE(to);
    // Removes the link of the previous round, not what it points at; in the first round there is
    // nothing to remove, which is no error.
    fs::remove(path("config.ini"));
    fs::create_symlink(to, path("config.ini"));
    const auto before = listing(dir_);
    const WriteStatus written = replace_file(path("config.ini"), "mine\n");
    EXPECT_FALSE(written);
    EXPECT_NE(written.status.message.find("of another user"), std::string::npos)
        << written.status.message;
    EXPECT_EQ(listing(dir_), before);
    EXPECT_EQ(bytes_of(path("theirs/file.ini")), "theirs\n");
    EXPECT_EQ(stat_of(path("theirs/file.ini")).st_uid, *nobody);
  }
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points at
  // The name handed to replace_file; in these cases it is one of the links.
  const char* written;
  const char* target;  // the real file that receives the content
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ReplaceFileLinkTest : public ReplaceFileTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(ReplaceFileLinkTest, LinkSurvivesAndTargetGetsContent) {
  const LinkCase& c = GetParam();
  fs::create_directory(path("real"));
  put("real/existing.ini", "old\n");
  // A link may be made before the thing it points at, so ChainOfLinks can list config.ini ahead of
  // hop.ini.
  for (const auto& [link, to] : c.links) fs::create_symlink(to, path(link));

  Status status = replace_file(path(c.written), "new\n").status;
  ASSERT_TRUE(status) << status.message;
  for (const auto& [link, to] : c.links) {
    EXPECT_TRUE(fs::is_symlink(path(link))) << link;
    // The text of the link must be unchanged too, not merely still lead to the same file.
    EXPECT_EQ(fs::read_symlink(path(link)).string(), to) << link;
  }
  EXPECT_EQ(bytes_of(path(c.target)), "new\n");
  EXPECT_EQ(mode_of(path(c.target)), 0600u);
  // When the target is existing.ini, the last two entries are the same name and the set keeps one.
  std::set<std::string> expected{"real", "real/existing.ini",
                                 "real/" + fs::path(c.target).filename().string()};
  for (const auto& link : c.links) expected.insert(link.first);
  EXPECT_EQ(listing(dir_), expected);
}

// LinkRelativeToItsOwnFolder holds the bare text existing.ini, which counts from real, where the
// link lies, and not from the test folder. DanglingLinkCreatesTarget ends the walk at a name that
// does not exist yet; the owner of real is checked in its place, and the file is then created
// there.
INSTANTIATE_TEST_SUITE_P(
    Writing, ReplaceFileLinkTest,
    testing::Values(LinkCase{"RelativeLink",
                             {{"config.ini", "real/existing.ini"}},
                             "config.ini",
                             "real/existing.ini"},
                    LinkCase{"ChainOfLinks",
                             {{"config.ini", "hop.ini"}, {"hop.ini", "real/existing.ini"}},
                             "config.ini",
                             "real/existing.ini"},
                    LinkCase{"LinkRelativeToItsOwnFolder",
                             {{"real/link.ini", "existing.ini"}},
                             "real/link.ini",
                             "real/existing.ini"},
                    LinkCase{"DanglingLinkCreatesTarget",
                             {{"config.ini", "real/new.ini"}},
                             "config.ini",
                             "real/new.ini"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST_F(ReplaceFileTest, RemovesOnlyOurOwnStaleTemporaries) {
  put("config.ini", "old");
  // What a save killed a while ago left, and what does not belong to us or is too young.
  const char* stale[] = {".config.ini.Ab12Cd", ".config.ini.zzzzzz"};
  // Only young1 fits the pattern, and its age saves it. For config.ini a temporary name has 1 + 10
  // + 1 + 6 = 18 characters; .config.ini.short has 17, the next two 17 as well, and the one ending
  // in .bak has 22.
  const char* kept[] = {".config.ini.young1", ".config.ini.short", ".other.ini.Ab12Cd",
                        "config.ini.Ab12Cd", ".config.ini.Ab12Cd.bak"};
  const auto age = [&](const char* name, int seconds) {
    // The two entries are the access and the modification time; the clean-up goes by the second.
    const struct timespec then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), then, 0), 0);
  };
  for (const char* name : stale) {
    put(name, "secret");
    age(name, 120);
  }
  for (const char* name : kept) put(name, "x");
  for (const char* name : kept) {
    // Aged past the 60 seconds, so that their names alone can be the reason these files stay.
    if (std::string(name) != ".config.ini.young1") age(name, 120);
  }
  age(".config.ini.young1", 10);

  // The clean-up comes at the end of a save that went through, so the write has to succeed first.
  ASSERT_TRUE(replace_file(path("config.ini"), "new"));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("config.ini");
  EXPECT_EQ(left, expected);
}

}  // namespace
}  // namespace settings
