#include "io/failure_reason.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

using orc::Recognition;
using orc::ServiceErrorCode;

// Each way a recognition fails gets its own line: the service's reply is blamed only when there
// was a reply, and the client's own failures say what happened without the service's message.
TEST(FailureReason, EachOutcomeSaysItsOwnCause) {
  const struct {
    const char* name;
    Recognition recognition;
    std::string line;
  } cases[] = {
      {"missing module", Recognition::no_module("识别失败：找不到识别模块"),
       "the recognition module (kesto-engines.so or kesto-engine-local.so) is missing or cannot "
       "be loaded (standard output says where it was looked for); reinstall kesto-grab"},
      {"misconfigured service", Recognition::misconfigured("识别失败：配置 [service]"),
       "the settings file's [service] keeps the service from being reached; nothing was sent"},
      {"internal failure", Recognition::internal_failure("std::bad_alloc"),
       "recognition failed inside kesto-ocr (std::bad_alloc); nothing was wrong with the "
       "service's reply"},
      {"reply without lines", Recognition::unusable_reply(),
       "the service's reply holds no recognised lines"},
      // The service's own words; nothing answered for the client's codes.
      {"service error", Recognition::service_error(ServiceErrorCode::of_number(17), "daily limit"),
       "the service answered with error_code 17: daily limit"},
      {"client error",
       Recognition::service_error(ServiceErrorCode::of_text("SDK108"), "timed\nout"),
       "timed out [SDK108]"},
      {"client code without a message",
       Recognition::service_error(ServiceErrorCode::of_text("SDK101"), ""),
       "could not connect to the service [SDK101]"},
      {"text", Recognition::recognised("abc"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_reason(c.recognition), c.line);
  }
}

}  // namespace
}  // namespace cli
