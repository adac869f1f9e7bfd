/*
 * Checks that the default folder is the test program's own and that joining puts one slash between
 * the parts without looking at the disk.
 */
#include "resource_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace settings {
namespace {

TEST(ResourcePath, DefaultIsTheProgramsFolder) {
  const std::string directory = resource_directory();
  EXPECT_TRUE(std::filesystem::path(directory).is_absolute()) << directory;
  EXPECT_TRUE(std::filesystem::is_regular_file(resource_path("settings_test"))) << directory;
}

TEST(ResourcePath, JoinsUnderChosenFolderWithoutChecking) {
  const std::string previous = resource_directory();
  set_resource_directory("/nowhere/kesto");
  EXPECT_EQ(resource_path("image/logo.ico"), "/nowhere/kesto/image/logo.ico");
  set_resource_directory("/");
  EXPECT_EQ(resource_path("config/config.ini"), "/config/config.ini");
  // The folder is shared by the whole process, so later tests need the old one back.
  set_resource_directory(previous);
}

}  // namespace
}  // namespace settings
