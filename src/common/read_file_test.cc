/*
 * Checks read_file on real files in a temporary folder that is made before each test and removed
 * after it. The tests cover content longer than one read, failures with their errno, and the byte
 * limit.
 */
#include "common/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ReadFile : public testing::Test {
 protected:
  void SetUp() override {
    // The seed and the fixture's address go into the name to make it unlikely that test processes
    // running side by side share a folder.
    dir_ =
        fs::temp_directory_path() /
        ("common_read_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ReadFile, GivesEveryByteOfAFileLargerThanOneBuffer) {
  // 200 KiB needs four fills of the reader's 64 KiB buffer; the NUL would expose a stop at a
  // terminator.
  std::string bytes(200 * 1024, 'x');
  bytes[7] = '\0';
  bytes.back() = '\xFF';
  std::ofstream(dir_ / "f", std::ios::binary) << bytes;
  EXPECT_EQ(common::read_file((dir_ / "f").string()), bytes);
}

TEST_F(ReadFile, MissingFileAndFolderGiveNothingWithTheReason) {
  int error = 0;
  EXPECT_EQ(common::read_file((dir_ / "missing").string(), &error), std::nullopt);
  EXPECT_EQ(error, ENOENT);
  error = 0;
  EXPECT_EQ(common::read_file(dir_.string(), &error), std::nullopt);
  EXPECT_EQ(error, EISDIR);
}

// The limit bounds what is read, not only what is kept: an endless file ends the read too.
TEST_F(ReadFile, StopsAtTheLimit) {
  std::ofstream(dir_ / "ten", std::ios::binary) << "0123456789";
  // The limit is inclusive: ten bytes pass at 10, because 10 > 10 - 0 is false, and fail at 9.
  const struct {
    std::string path;
    std::size_t limit;
    bool read;
  } cases[] = {
      {(dir_ / "ten").string(), 10, true},
      {(dir_ / "ten").string(), 9, false},
      {(dir_ / "ten").string(), 0, false},
      {"/dev/zero", 1 << 20, false},
  };
  for (const auto& c : cases) {
    int error = 0;
    const auto bytes = common::read_file(c.path, &error, c.limit);
    EXPECT_EQ(bytes.has_value(), c.read) << c.path << " " << c.limit;
    EXPECT_EQ(error, c.read ? 0 : EFBIG) << c.path << " " << c.limit;
  }
}

}  // namespace
