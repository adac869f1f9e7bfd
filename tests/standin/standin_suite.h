#pragma once

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "standin.h"

namespace standin {

// Fixture base for a suite that shares one stand-in: started once, reset before every test.
class StandInSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Straight to 127.0.0.1, whatever proxy the machine's environment names.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      ::unsetenv(name);
    }
    server_ = std::make_unique<StandIn>();
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the stand-in did not start";
    server_->reset();
  }

  static inline std::unique_ptr<StandIn> server_;
};

}  // namespace standin
