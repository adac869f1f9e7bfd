/*
 * Runs is_loopback_host over one table of spellings: accepted ones first, then look-alike names
 * and other addresses that must be refused.
 */
#include "common/loopback.h"

#include <gtest/gtest.h>

namespace {

TEST(IsLoopbackHost, OnlyPlainSpellingsOfThisMachine) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      // Names that only look like this machine.
      {"localhost.", false},
      {"localhost.evil.test", false},
      {"127.0.0.1.evil.test", false},
      {"user@127.0.0.1", false},
      {"127.0.0.1\\@evil.test", false},
      {"[::1]", false},
      // Other addresses, and spellings that some resolvers read as other addresses.
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"0127.0.0.1", false},
      {"127.0.0.01", false},
      {"0x7f.0.0.1", false},
      {"127.1", false},
      {"2130706433", false},
      {"::ffff:127.0.0.1", false},
      {"::2", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::is_loopback_host(c.host), c.loopback) << c.host;
  }
}

}  // namespace
