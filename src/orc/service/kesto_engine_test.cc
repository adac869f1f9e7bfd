/*
 * Checks that a job's cancellation callback travels through the engine to the transport, and that
 * a cancelled job shows no text. The same two scripted replies, a token and then a recognised
 * word, are used twice: once with a callback that returns false and once with one that returns
 * true.
 */
#include "service/kesto_engine.h"

#include <memory>

#include <gtest/gtest.h>

#include "zorv/testing/scripted_transport.h"

namespace orc {
namespace {

using zorv::HttpRequest;
using zorv::HttpResponse;

const char kToken[] = R"({"access_token":"t","expires_in":2592000,"scope":"lumo_all_scope"})";

// Gives up on its first exchange when the job says so, as the libcurl transport does.
class CancellingTransport : public zorv::testing::ScriptedTransport {
 public:
  HttpResponse send(const HttpRequest& request) override {
    if (request.cancelled && request.cancelled()) {
      // This branch returns without reaching the base class, so it records the request itself;
      // otherwise the count of one that the test expects would not be met.
      requests.push_back(request);
      HttpResponse cancelled;
      cancelled.outcome = HttpResponse::Outcome::kCancelled;
      return cancelled;
    }
    return ScriptedTransport::send(request);
  }
};

TEST(KestoEngine, CancelledJobReachesTheTransportAndShowsNothing) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
    auto transport = std::make_shared<CancellingTransport>();
    transport->reply(kToken);
    transport->reply(R"({"words_result":[{"words":"hello"}]})");
    KestoEngine engine("id", "key", "secret", {"", "", transport, nullptr});
    Job job;
    job.png = "png";
    job.cancelled = [cancel] { return cancel; };

    const Recognition result = engine.recognise(job);
    if (cancel) {
      EXPECT_EQ(result.outcome, Recognition::Outcome::kCancelled);
      EXPECT_TRUE(result.text.empty());
      EXPECT_EQ(transport->requests.size(), 1u);  // nothing after the abandoned exchange
    } else {
      EXPECT_EQ(result.outcome, Recognition::Outcome::kText);
      EXPECT_EQ(result.text, "hello");
    }
  }
}

}  // namespace
}  // namespace orc
