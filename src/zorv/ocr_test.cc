/*
 * Tests the recognition calls against a scripted transport and a clock that moves only when told,
 * so nothing touches the network or really waits. The fixture queues the token reply, each test
 * queues the service replies behind it, runs a call and then inspects the recorded POST requests,
 * the result and the seconds waited. The order of queueing matters, as answers are given out first
 * in, first out. One group of cases checks how the form body is put together, the other how table
 * polling spends its budget and when it stops.
 */
#include "zorv/ocr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zorv/testing/scripted_transport.h"

namespace zorv {
namespace {

using testing::FixedClock;
using testing::ScriptedTransport;
using Options = ZorvOcr::Options;

constexpr char kBase[] = "https://svc.test";
// 2592000 seconds are 30 days, while the clock moves only by the one-second pauses, so a single
// token reply lasts for a whole test.
constexpr char kTokenReply[] =
    R"({"access_token":"tok","expires_in":2592000,"scope":"lumo_all_scope"})";

class Ocr : public ::testing::Test {
 protected:
  // Queued first because the client fetches its token before its first POST. The transport already
  // exists here, since member initializers run before the constructor body.
  Ocr() { transport->reply(kTokenReply); }
  // The client shares the transport and the clock with the fixture, which is how a test can read
  // them after the call.
  ZorvOcr client() { return ZorvOcr("app", "ak", "sk", {kBase, "", transport, clock}); }
  // Seconds the client waited on its clock.
  std::int64_t waited() const { return clock->seconds - kStart; }
  // Leaves out the token request, which does not go out as a POST, so index 0 is the first
  // recognition call. Tests use at(0), which throws instead of reading past the end if nothing was
  // sent.
  std::vector<HttpRequest> posts() const {
    std::vector<HttpRequest> out;
    for (const auto& r : transport->requests) {
      if (r.method == "POST") out.push_back(r);
    }
    return out;
  }

  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  static constexpr std::int64_t kStart = 1;
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kStart);
};

// Every call's path and fields are checked in one table over catalogue.def, through the
// command line's list of calls (src/cli/commands/catalogue_test.cc).

TEST_F(Ocr, IdCardSideOptionReplacesTheFieldInPlace) {
  transport->reply("{}");
  auto ocr = client();
  ocr.idcard("x", "front", OrderedMap{{"id_card_side", "back"}, {"detect_risk", "true"}});
  // "eA==" is the Base64 text of "x". The side stays second although it came from the options, and
  // detect_risk, a new name, goes to the end.
  EXPECT_EQ(posts().at(0).form,
            (OrderedMap{{"image", "eA=="}, {"id_card_side", "back"}, {"detect_risk", "true"}}));
}

struct BodyCase {
  // Also the suffix of the test's name, so it must be unique in its suite and use only letters,
  // digits and underscores.
  const char* name;
  std::string image;
  Options options;
  OrderedMap body;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class BodyRule : public Ocr, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyRule, SubjectFirstThenOptionsInOrder) {
  const BodyCase& c = GetParam();
  transport->reply("{}");
  auto ocr = client();
  // A copy to compare with afterwards: the call must leave the caller's map as it was.
  const Options before = c.options;
  ocr.basicAccurate(c.image, c.options);
  EXPECT_EQ(posts().at(0).form, c.body);
  EXPECT_EQ(c.options, before);
}

// An empty image still sends its field, with an empty value. The last case has 33 * 3 + 1 = 100
// bytes, which make 33 * 4 + 4 = 136 characters, longer than the 76 at which MIME encoders break
// lines, so a break would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRule,
    ::testing::Values(BodyCase{"no_options", "abc", std::nullopt, {{"image", "YWJj"}}},
                      BodyCase{"empty_options", "abc", OrderedMap{}, {{"image", "YWJj"}}},
                      BodyCase{"image_option_keeps_first_place",
                               "abc",
                               OrderedMap{{"probability", "true"}, {"image", "given"}},
                               {{"image", "given"}, {"probability", "true"}}},
                      BodyCase{"options_in_caller_order",
                               "abc",
                               OrderedMap{{"z", "1"}, {"a", "2"}, {"m", "3"}},
                               {{"image", "YWJj"}, {"z", "1"}, {"a", "2"}, {"m", "3"}}},
                      BodyCase{"zero_bytes", "", std::nullopt, {{"image", ""}}},
                      BodyCase{"one_left_over", "abcd", std::nullopt, {{"image", "YWJjZA=="}}},
                      BodyCase{"two_left_over", "abcde", std::nullopt, {{"image", "YWJjZGU="}}},
                      BodyCase{"no_line_breaks",
                               repeat("xxx", 33) + "x",
                               std::nullopt,
                               {{"image", repeat("eHh4", 33) + "eA=="}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- table polling ------------------------------------------------------------------------

constexpr char kSubmitted[] = R"({"result":[{"request_id":"req-9"}],"log_id":5})";
// The code is pasted in as raw JSON: "3" gives a number, and a text needs its own quotes, as in
// R"("3")". The tag tells replies with the same code apart, so a case can prove which one was
// returned.
std::string queryReply(const std::string& retCode, const std::string& tag = "") {
  return R"({"result":{"ret_code":)" + retCode + R"(,"tag":")" + tag + R"("}})";
}

struct PollCase {
  const char* name;
  double timeout;
  std::string submit;
  std::vector<std::string> queries;  // replies to the result queries, in order
  int expected_queries;
  int expected_wait;     // seconds: one between each two queries
  std::string expected;  // the result, as JSON text
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class TablePolling : public Ocr, public ::testing::WithParamInterface<PollCase> {};

TEST_P(TablePolling, QueriesWithinItsBudget) {
  const PollCase& c = GetParam();
  // The submit is answered before any query, so its reply must be queued ahead of theirs.
  transport->reply(c.submit);
  for (const auto& q : c.queries) transport->reply(q);
  auto ocr = client();
  const Options options = OrderedMap{{"result_type", "json"}};

  const Json result = ocr.tableRecognition("tbl", options, c.timeout);

  EXPECT_EQ(result, Json::parse(c.expected));
  const auto sent = posts();
  // Fatal on a mismatch, because the lines below index into the list.
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(1 + c.expected_queries));
  EXPECT_EQ(sent[0].form, (OrderedMap{{"image", "dGJs"}})) << "the submit carries no options";
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].url,
              std::string(kBase) + "/rest/2.0/solution/v1/form_ocr/get_request_result");
    EXPECT_EQ(sent[i].form, (OrderedMap{{"request_id", "req-9"}, {"result_type", "json"}}));
  }
  // Every unfinished query is followed by a pause, even the last one the budget allows: ten
  // unfinished queries wait 10 seconds, while finishing at the third waits 2.
  EXPECT_EQ(waited(), c.expected_wait);
}

// Tags run from 1 to n. Cases queue more of these than the budget allows, so one query too many
// would return a higher tag and fail.
std::vector<std::string> unfinished(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(queryReply("1", std::to_string(i)));
  return out;
}
std::vector<std::string> then(std::vector<std::string> a, const std::string& b) {
  a.push_back(b);
  return a;
}

// The budget is the time-out in seconds, rounded up: 1 ms buys one query, 1500 ms two, 3001 ms
// four. Zero or less buys none and returns the submit reply, even one without a request_id,
// because the budget is looked at first. A ret_code counts as finished when it reads as the
// integer 3: 3.9 is cut to 3 and the text " +3" is trimmed and its sign dropped, but the text
// "3.0" is not an integer and polling goes on.
INSTANTIATE_TEST_SUITE_P(
    Budgets, TablePolling,
    ::testing::Values(
        PollCase{"default_finished_at_once",
                 10000,
                 kSubmitted,
                 {queryReply("3", "a")},
                 1,
                 0,
                 queryReply("3", "a")},
        PollCase{"default_never_finished", 10000, kSubmitted, unfinished(11), 10, 10,
                 queryReply("1", "10")},
        PollCase{"one_millisecond", 1, kSubmitted, unfinished(3), 1, 1, queryReply("1", "1")},
        PollCase{"one_and_a_half_seconds", 1500, kSubmitted, unfinished(3), 2, 2,
                 queryReply("1", "2")},
        PollCase{"three_whole_seconds", 3000, kSubmitted, unfinished(5), 3, 3,
                 queryReply("1", "3")},
        PollCase{"three_seconds_and_one_ms", 3001, kSubmitted, unfinished(5), 4, 4,
                 queryReply("1", "4")},
        PollCase{"finished_at_third", 10000, kSubmitted, then(unfinished(2), queryReply("3", "c")),
                 3, 2, queryReply("3", "c")},
        PollCase{"zero_budget", 0, kSubmitted, unfinished(1), 0, 0, kSubmitted},
        PollCase{"negative_budget", -2500, kSubmitted, unfinished(1), 0, 0, kSubmitted},
        PollCase{"submit_failure", 10000, R"({"error_code":216100,"error_msg":"bad"})",
                 unfinished(1), 0, 0, R"({"error_code":216100,"error_msg":"bad"})"},
        PollCase{"ret_code_text",
                 10000,
                 kSubmitted,
                 {queryReply("2"), queryReply(R"("3")", "t")},
                 2,
                 1,
                 queryReply(R"("3")", "t")},
        // White space as every trim of this program reads it, not only ASCII's.
        PollCase{"ret_code_text_with_white_space",
                 10000,
                 kSubmitted,
                 {queryReply(R"(" +3\u3000\t")", "w")},
                 1,
                 0,
                 queryReply(R"(" +3\u3000\t")", "w")},
        PollCase{"ret_code_real_truncated",
                 10000,
                 kSubmitted,
                 {queryReply("3.9", "r")},
                 1,
                 0,
                 queryReply("3.9", "r")},
        PollCase{"ret_code_text_not_integer",
                 2000,
                 kSubmitted,
                 {queryReply(R"("3.0")", "1"), queryReply(R"("x")", "2")},
                 2,
                 2,
                 queryReply(R"("x")", "2")},
        PollCase{"reply_without_result_polls_on",
                 2000,
                 kSubmitted,
                 {R"({"log_id":1})", queryReply("3", "done")},
                 2,
                 1,
                 queryReply("3", "done")},
        PollCase{"query_failure_ends_polling",
                 10000,
                 kSubmitted,
                 {queryReply("1"), R"({"error_code":282000,"error_msg":"internal"})"},
                 2,
                 1,
                 R"({"error_code":282000,"error_msg":"internal"})"},
        PollCase{
            "submit_without_request_id", 10000, R"({"result":[]})", unfinished(1), 0, 0,
            R"({"error_code":"SDK111","error_msg":"the table submit reply holds no request_id"})"},
        PollCase{"no_request_id_but_no_budget", 0, R"({"result":{}})", unfinished(1), 0, 0,
                 R"({"result":{}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ocr, TimeOutDuringPollingEndsIt) {
  transport->reply(kSubmitted);
  transport->reply(queryReply("1"));
  transport->fail(HttpResponse::Outcome::kTimeout);
  // Must stay unused: if polling went on after the time-out, this finished reply would be the
  // result instead of the failure.
  transport->reply(queryReply("3"));
  auto ocr = client();
  // Comparing the dumped text also pins the order of the keys and the code being a string.
  EXPECT_EQ(ocr.tableRecognition("tbl").dump(),
            R"({"error_code":"SDK108","error_msg":"connection or read data timeout"})");
  // The one pause follows the unfinished first query; the failed second one returns without
  // waiting.
  EXPECT_EQ(waited(), 1);
}

}  // namespace
}  // namespace zorv
