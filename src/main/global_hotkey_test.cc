/*
 * Feeds a table of key names to keysym_for_key_name and compares each result with the expected X11
 * keysym; every row runs as its own test.
 */
#include <gtest/gtest.h>

#include "global_hotkey.h"

namespace {

struct KeyCase {
  const char* name;
  // Zero means the name must yield no key.
  unsigned long keysym;
};

class KeyNameTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyNameTest, MapsToKeysym) {
  // The streamed name identifies the failing row, since gtest prints a plain struct only as raw
  // bytes.
  EXPECT_EQ(keysym_for_key_name(GetParam().name), GetParam().keysym) << GetParam().name;
}

// Function keys count up from F1, so F35 is 0xffbe + 34 = 0xffe0. Case is ignored: "A" expects the
// lowercase keysym 0x61.
INSTANTIATE_TEST_SUITE_P(Names, KeyNameTest,
                         ::testing::Values(KeyCase{"F1", 0xffbe}, KeyCase{"F4", 0xffc1},
                                           KeyCase{"f4", 0xffc1}, KeyCase{"F12", 0xffc9},
                                           KeyCase{"F35", 0xffe0}, KeyCase{"A", 0x61},
                                           KeyCase{"z", 0x7a}, KeyCase{"F", 0x66},
                                           KeyCase{"0", 0x30}, KeyCase{"9", 0x39},
                                           // Unknown names give no key rather than a wrong one.
                                           KeyCase{"", 0}, KeyCase{"F0", 0}, KeyCase{"F04", 0},
                                           KeyCase{"F36", 0}, KeyCase{"F4 ", 0}, KeyCase{"FF", 0},
                                           KeyCase{"-", 0}, KeyCase{"Escape", 0}));

}  // namespace
