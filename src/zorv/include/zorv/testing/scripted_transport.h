#pragma once

// Test doubles for the service client: a transport that answers from a script and records
// every request, and a clock that reads what the test sets.
//
//   auto transport = std::make_shared<zorv::testing::ScriptedTransport>();
//   transport->reply(R"({"access_token":"t","expires_in":2592000,"scope":"lumo_all_scope"})");
//   transport->reply(R"({"words_result":[{"words":"hello"}]})");
//   zorv::ZorvOcr client("id", "key", "secret", {"", "", transport, clock, sleep});
//   client.basicGeneral(png);
//   transport->requests[1].form  // what the POST carried
//
// Once the script is used up, every further request gets a kOtherFailure answer.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zorv/clock.h"
#include "zorv/http_transport.h"

namespace zorv::testing {

class ScriptedTransport : public HttpTransport {
 public:
  // A reply that arrived, with this body and status.
  void reply(std::string body, long status = 200) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    script.push_back(std::move(response));
  }
  // An exchange that failed in the transport (time-out, refused, TLS, ...).
  void fail(HttpResponse::Outcome outcome, std::string error = "") {
    HttpResponse response;
    response.outcome = outcome;
    response.error = std::move(error);
    script.push_back(std::move(response));
  }

  HttpResponse send(const HttpRequest& request) override {
    requests.push_back(request);
    if (script.empty()) {
      HttpResponse none;
      none.outcome = HttpResponse::Outcome::kOtherFailure;
      none.error = "script used up";
      return none;
    }
    HttpResponse next = std::move(script.front());
    script.pop_front();
    return next;
  }

  std::deque<HttpResponse> script;    // answers still to give, first in front
  std::vector<HttpRequest> requests;  // every request received, in order
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t seconds) : seconds(seconds) {}
  std::int64_t now() override { return seconds; }
  // Time moves on at once: a test waits for nothing.
  void sleep_for(std::int64_t pause) override { seconds += pause; }
  std::int64_t seconds;
};

}  // namespace zorv::testing
