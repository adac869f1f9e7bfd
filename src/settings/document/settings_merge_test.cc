/*
 * Runs merge_changes over a table of small documents, each case giving base, mine and theirs as
 * text. The fixture parses the three, merges them and compares the result's text and its conflict
 * list with the expected ones. Both comparisons matter: a conflicting key must be reported and
 * must also keep their value in the merged text.
 */
#include "settings/settings_merge.h"

#include <gtest/gtest.h>

#include "document/parsed_document.h"

namespace settings {

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stand in the
// namespace of SettingKey; inside the unnamed namespace below it would not be found and a failed
// comparison of conflicts would print raw bytes.
void PrintTo(const SettingKey& key, std::ostream* os) {
  *os << "[" << key.section << "] " << key.key;
}

namespace {

// What one writer read, what it made of it, and what the file holds by the time it writes.
struct MergeCase {
  const char* name;
  const char* base;
  const char* mine;
  const char* theirs;
  // Compared byte for byte with to_string, so it needs the blank line that ends each section, even
  // where the inputs have none.
  const char* merged;  // normal form
  std::vector<SettingKey> conflicts;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, CarriesOnlyMyChangesIntoTheirFile) {
  const MergeCase& c = GetParam();
  const Merge merge = merge_changes(parsed(c.base), parsed(c.mine), parsed(c.theirs));
  EXPECT_EQ(merge.merged.to_string(), c.merged);
  EXPECT_EQ(merge.conflicts, c.conflicts);
}

INSTANTIATE_TEST_SUITE_P(
    Merging, MergeTest,
    testing::Values(MergeCase{"OtherKeysOfBothKept",
                              "[kesto]\napp_id = a\napi_key = b\n",
                              "[kesto]\napp_id = mine\napi_key = b\n",
                              "[kesto]\napp_id = a\napi_key = theirs\n",
                              "[kesto]\napp_id = mine\napi_key = theirs\n\n",
                              {}},
                    MergeCase{"SameKeyChangedByBothIsAConflict",
                              "[kesto]\napp_id = a\napi_key = b\n",
                              "[kesto]\napp_id = mine\napi_key = new\n",
                              "[kesto]\napp_id = theirs\napi_key = b\n",
                              "[kesto]\napp_id = theirs\napi_key = new\n\n",
                              {{"kesto", "app_id"}}},
                    MergeCase{"SameChangeByBothIsNoConflict",
                              "[kesto]\napp_id = a\n",
                              "[kesto]\napp_id = x\n",
                              "[kesto]\napp_id = x\n",
                              "[kesto]\napp_id = x\n\n",
                              {}},
                    MergeCase{"UnchangedKeyTakesTheirValue",
                              "[kesto]\napp_id = a\n[s]\nk = 1\n",
                              "[kesto]\napp_id = a\n[s]\nk = 1\n",
                              "[kesto]\napp_id = theirs\n[s]\nk = 1\n",
                              "[kesto]\napp_id = theirs\n\n[s]\nk = 1\n\n",
                              {}},
                    MergeCase{
                        "NewSectionAndKeysComeLast",
                        "[kesto]\napp_id = a\n",
                        "[kesto]\napp_id = a\nregion = x\n[display]\nlayout = lines\n",
                        "[kesto]\napp_id = a\napi_key = theirs\n[service]\nengine = local\n",
                        "[kesto]\napp_id = a\napi_key = theirs\nregion = x\n\n[service]\nengine = "
                        "local\n\n[display]\nlayout = lines\n\n",
                        {}},
                    MergeCase{"SectionTheyRemovedIsAConflict",
                              "[kesto]\napp_id = a\n[s]\nk = 1\n",
                              "[kesto]\napp_id = a\n[s]\nk = 2\n",
                              "[kesto]\napp_id = a\n",
                              "[kesto]\napp_id = a\n\n",
                              {{"s", "k"}}},
                    MergeCase{"KeyIRemovedGoesFromTheirsToo",
                              "[s]\nk = 1\nj = 2\n",
                              "[s]\nj = 2\n",
                              "[s]\nk = 1\nj = 3\n",
                              "[s]\nj = 3\n\n",
                              {}},
                    MergeCase{"DefaultSectionMerged",
                              "[DEFAULT]\nk = 1\n[s]\n",
                              "[DEFAULT]\nk = 2\n[s]\n",
                              "[DEFAULT]\nk = 1\nj = 3\n[s]\n",
                              "[DEFAULT]\nk = 2\nj = 3\n\n[s]\n\n",
                              {}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace settings
