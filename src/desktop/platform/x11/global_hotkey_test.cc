/*
 * Checks keysym_for_key_name against literal keysyms, so a slip in its offsets shows.
 */
#include <gtest/gtest.h>

#include "platform/global_hotkey.h"

namespace {

TEST(KeyNames, MapToKeysyms) {
  struct Case {
    const char* name;
    unsigned long keysym;
  };
  // Both cases of a letter give the lower-case keysym, so "A" is 0x61; F35, the last accepted, is
  // 0xffbe + 34.
  const Case cases[] = {
      {"F1", 0xffbe},
      {"F4", 0xffc1},
      {"f4", 0xffc1},
      {"F12", 0xffc9},
      {"F35", 0xffe0},
      {"A", 0x61},
      {"z", 0x7a},
      {"F", 0x66},
      {"0", 0x30},
      {"9", 0x39},
      // Unknown names give no key rather than a wrong one.
      {"", 0},
      {"F0", 0},
      {"F04", 0},
      {"F36", 0},
      {"F4 ", 0},
      {"FF", 0},
      {"-", 0},
      {"Escape", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysym_for_key_name(c.name), c.keysym) << '"' << c.name << '"';
  }
}

}  // namespace
