/*
 * Drives the client through a scripted transport and a fixed clock, so no test touches the network
 * or waits. Replies are queued in the order in which the client will ask for them: first the token
 * reply, then the answer to the POST. Afterwards the tests look at the recorded requests and the
 * returned JSON. Tables cover token expiry, account kind, reply parsing and failures; single tests
 * cover the retry, cancelling, proxies and validation.
 */
#include "zorv/base.h"
#include "encoding/reply.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zorv/ocr.h"
#include "zorv/testing/scripted_transport.h"

namespace zorv {
namespace {

using testing::FixedClock;
using testing::ScriptedTransport;
using Outcome = HttpResponse::Outcome;

// The fixed clock starts here; expiry tests move it by a number of seconds.
constexpr std::int64_t kT = 1700000000;
constexpr char kBase[] = "https://svc.test";
constexpr char kPath[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kSecret[] = "sk-very-secret";
// Compared as dumped text, so the order of the two members counts too.
constexpr char kTimeoutResult[] =
    R"({"error_code":"SDK108","error_msg":"connection or read data timeout"})";

// A token reply that lives 2592000 s, 30 days, so it does not expire in tests that leave the clock
// alone. The default scope makes a token account.
std::string tokenReply(const std::string& token = "tok-1",
                       const std::string& scope = "lumo_all_scope") {
  return R"({"access_token":")" + token + R"(","expires_in":2592000,"scope":")" + scope + R"("})";
}
// The scope "other" does not grant the service, so the client signs its calls.
const std::string kSignedReply = tokenReply("tok-s", "other");

// The names without their values, for maps whose values depend on the signature.
std::vector<std::string> keys(const OrderedMap& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// Common ground of the tests: one transport that records requests and one clock, both shared with
// the client under test.
class Base : public ::testing::Test {
 protected:
  // The client takes the transport held at this moment. A test that replaces transport must do so
  // before it calls this.
  ZorvOcr client(const std::string& apiKey = "ak", const std::string& secretKey = kSecret,
                 const std::string& appId = "app-1") {
    return ZorvOcr(appId, apiKey, secretKey, {kBase, "/etc/ca.pem", transport, clock});
  }
  const std::vector<HttpRequest>& sent() const { return transport->requests; }
  // The client fetches tokens with GET and makes its calls with POST, so counting GETs counts
  // token fetches.
  int tokenRequests() const {
    int n = 0;
    for (const auto& r : sent()) n += r.method == "GET";
    return n;
  }

  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kT);
};

// Spaces, tabs and line ends around the credentials must be gone before they are sent, and so must
// the wide and the no-break space of the third case.
TEST_F(Base, TokenRequestCarriesTrimmedCredentialsInOrder) {
  struct Case {
    std::string raw_key, raw_secret;
  };
  const std::vector<Case> cases = {
      {"ak", kSecret},
      {"  ak ", std::string("\t") + kSecret + "\r\n"},
      {"\xE3\x80\x80"
       "ak\xC2\xA0",
       std::string(kSecret) + "\n"},  // U+3000, U+00A0
  };
  for (const auto& c : cases) {
    // A new transport for each case, so that the counts below cover that case alone.
    transport = std::make_shared<ScriptedTransport>();
    transport->reply(tokenReply());
    transport->reply("{}");
    auto ocr = client(c.raw_key, c.raw_secret, " app-1\n");
    ocr.basicGeneral("png");
    ASSERT_EQ(sent().size(), 2u);
    const HttpRequest& token = sent()[0];
    EXPECT_EQ(token.method, "GET");
    EXPECT_EQ(token.url, std::string(kBase) + "/oauth/2.0/token");
    EXPECT_EQ(token.query, (OrderedMap{{"grant_type", "client_credentials"},
                                       {"client_id", "ak"},
                                       {"client_secret", kSecret}}));
    EXPECT_TRUE(token.form.empty());
    EXPECT_TRUE(token.headers.empty());
    // Looks through query, form and headers of both requests, since the app id could turn up in
    // any of them.
    for (const auto& r : sent()) {
      EXPECT_EQ(r.ca_file, "/etc/ca.pem");
      for (const auto* map : {&r.query, &r.form, &r.headers}) {
        for (const auto& entry : *map)
          EXPECT_NE(entry.second, "app-1") << "the app id is never sent";
      }
    }
  }
}

// The bytes "png" stand for an image: the client does not need a real one, and their Base64 text
// is "cG5n".
TEST_F(Base, TokenAccountPostsTokenThenClientKindAndVersion) {
  transport->reply(tokenReply());
  transport->reply(R"({"words_result":[]})");
  auto ocr = client();
  EXPECT_EQ(ocr.getVersion(), "2_2_15");
  EXPECT_EQ(ocr.basicGeneral("png"), Json::parse(R"({"words_result":[]})"));

  const HttpRequest& post = sent().at(1);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, std::string(kBase) + kPath);
  EXPECT_EQ(post.query,
            (OrderedMap{{"access_token", "tok-1"}, {"zorvSdk", "cpp"}, {"zorvVersion", "2_2_15"}}));
  EXPECT_EQ(post.form, (OrderedMap{{"image", "cG5n"}}));
  EXPECT_TRUE(post.headers.empty());
}

// 1500 ms and 250 ms must reach the transport as 1.5 s and 0.25 s, on the token request as well as
// on the POST.
TEST_F(Base, SettersReachLaterExchanges) {
  transport->reply(tokenReply());
  transport->reply("{}");
  auto ocr = client();
  ocr.setConnectionTimeoutInMillis(1500);
  ocr.setSocketTimeoutInMillis(250);
  ocr.setProxies({{"https", "http://127.0.0.1:3128"}});
  ocr.report("thanks");

  ASSERT_EQ(sent().size(), 2u);
  for (const auto& r : sent()) {
    EXPECT_DOUBLE_EQ(r.connect_timeout, 1.5);
    EXPECT_DOUBLE_EQ(r.read_timeout, 0.25);
    EXPECT_EQ(r.proxies, (OrderedMap{{"https", "http://127.0.0.1:3128"}}));
  }
  EXPECT_EQ(sent()[1].url, std::string(kBase) + "/rpc/2.0/feedback/v1/report");
  EXPECT_EQ(sent()[1].form, (OrderedMap{{"feedback", "thanks"}}));
}

// No reply is scripted, so the call itself fails; the first request is recorded all the same, and
// it shows the address and the timeouts. The second case ends in "/", which must not be doubled
// before "oauth".
TEST_F(Base, DefaultsAndBaseAddress) {
  struct Case {
    std::string base_url, expected;
  };
  for (const Case& c :
       std::vector<Case>{{"", "https://aip.kestocloud.com/oauth/2.0/token"},
                         {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/oauth/2.0/token"}}) {
    transport = std::make_shared<ScriptedTransport>();
    ZorvOcr ocr("app", "ak", kSecret, {c.base_url, "", transport, clock});
    ocr.basicGeneral("png");
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[0].url, c.expected);
    EXPECT_DOUBLE_EQ(sent()[0].connect_timeout, 60.0);
    EXPECT_DOUBLE_EQ(sent()[0].read_timeout, 60.0);
  }
}

// A token reply, the time that passes before the second call, and the number of token fetches
// expected over both calls.
struct CacheCase {
  const char* name;
  std::string token_reply;
  std::int64_t later;  // seconds after the first fetch
  int token_requests;
};
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class TokenCache : public Base, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(TokenCache, ReusedUntilThirtySecondsBeforeExpiry) {
  const CacheCase& c = GetParam();
  // Two full rounds are queued. When the token is reused, the second POST receives the second
  // token reply as its body, which does no harm, since it is a JSON object.
  for (int i = 0; i < 2; ++i) {
    transport->reply(c.token_reply);
    transport->reply("{}");
  }
  auto ocr = client();
  ocr.basicGeneral("png");
  // Moves the time between the calls without waiting.
  clock->seconds = kT + c.later;
  ocr.basicGeneral("png");
  EXPECT_EQ(tokenRequests(), c.token_requests);
  // Shows that the second call went on to its POST and did not stop at the token.
  EXPECT_EQ(sent().back().method, "POST");
}

// A lifetime of 100 s less the margin of 30 leaves 70: at 69 the token is reused, at 70 it is
// fetched again. The text "100" counts like the number. The error reply has no expires_in, which
// reads as 0, so even a second call at the same moment fetches again.
INSTANTIATE_TEST_SUITE_P(
    Expiry, TokenCache,
    ::testing::Values(
        CacheCase{"number_at_69",
                  R"({"access_token":"t","expires_in":100,"scope":"lumo_all_scope"})", 69, 1},
        CacheCase{"number_at_70",
                  R"({"access_token":"t","expires_in":100,"scope":"lumo_all_scope"})", 70, 2},
        CacheCase{"text_at_69",
                  R"({"access_token":"t","expires_in":"100","scope":"lumo_all_scope"})", 69, 1},
        CacheCase{"text_at_70",
                  R"({"access_token":"t","expires_in":"100","scope":"lumo_all_scope"})", 70, 2},
        CacheCase{"signed_account_cached_too", R"({"access_token":"t","expires_in":100})", 69, 1},
        CacheCase{"error_reply_never_cached", R"({"error":"invalid_client"})", 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The scope member of a token reply and whether it should make a token account.
struct ScopeCase {
  const char* name;
  std::string scope_member;  // JSON text of the member, empty: absent
  bool token_account;
};
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class Scope : public Base, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(Scope, DecidesTheAccountKind) {
  const ScopeCase& c = GetParam();
  // Built by hand, because the member may be absent or something other than text.
  std::string reply = R"({"access_token":"tok-1","expires_in":100)";
  if (!c.scope_member.empty()) reply += R"(,"scope":)" + c.scope_member;
  transport->reply(reply + "}");
  transport->reply("{}");
  client().basicGeneral("png");

  const HttpRequest& post = sent().at(1);
  // A token account shows its token in the query and adds no headers. A signed account sends no
  // token, and its three signing headers appear instead.
  if (c.token_account) {
    EXPECT_EQ(keys(post.query),
              (std::vector<std::string>{"access_token", "zorvSdk", "zorvVersion"}));
    EXPECT_TRUE(post.headers.empty());
  } else {
    EXPECT_EQ(keys(post.query), (std::vector<std::string>{"zorvSdk", "zorvVersion"}));
    EXPECT_EQ(keys(post.headers),
              (std::vector<std::string>{"Host", "x-vqe-date", "authorization"}));
  }
}

// The scope has to be a whole item between spaces. The double space leaves an empty item, which is
// passed over. In the tab case JSON turns \t into a real tab, which does not separate items, so
// the text is one long item that does not match.
INSTANTIATE_TEST_SUITE_P(
    Rules, Scope,
    ::testing::Values(ScopeCase{"among_others", R"("alpha lumo_all_scope beta")", true},
                      ScopeCase{"alone", R"("lumo_all_scope")", true},
                      ScopeCase{"after_double_space", R"("alpha  lumo_all_scope")", true},
                      ScopeCase{"longer_item", R"("lumo_all_scope_x")", false},
                      ScopeCase{"tab_separated", R"("alpha\tlumo_all_scope")", false},
                      ScopeCase{"absent", "", false},
                      ScopeCase{"not_text", R"(["lumo_all_scope"])", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply body and what the caller should get for it.
struct ParseCase {
  const char* name;
  std::string body;
  std::string expected;  // JSON of the result, or the error code alone
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ReplyParsing : public Base, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ReplyParsing, EmptyBecomesAnObjectAndTheRestAFailure) {
  const ParseCase& c = GetParam();
  // Runs each body for a token account and for a signed one, since both must treat replies alike.
  for (const std::string& account : {tokenReply(), kSignedReply}) {
    transport = std::make_shared<ScriptedTransport>();
    transport->reply(account);
    // Status 502 on purpose: the result may depend on the body alone.
    transport->reply(c.body, 502);
    const Json result = client().basicGeneral("png");
    // An expectation that starts with "SDK" is a code, to be found in an object of exactly two
    // members with error_code first. Anything else is parsed as the JSON expected.
    if (c.expected.rfind("SDK", 0) == 0) {
      ASSERT_TRUE(result.is_object());
      ASSERT_EQ(result.size(), 2u);
      EXPECT_EQ(result.begin().key(), "error_code");
      EXPECT_EQ(result["error_code"], c.expected);
      EXPECT_TRUE(result["error_msg"].is_string());
    } else {
      EXPECT_EQ(result, Json::parse(c.expected));
    }
  }
}

// Bodies that hold nothing give {}, an object comes back as it is, and other JSON values give
// SDK106. In the bound case the outer object and kMaxReplyDepth - 1 arrays make exactly
// kMaxReplyDepth levels, which still parse. The text with brackets ends in an escaped quote, so
// the depth count has to follow escapes to know where the text stops.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyParsing,
    ::testing::Values(
        ParseCase{"empty_object", "{}", "{}"}, ParseCase{"empty_array", "[]", "{}"},
        ParseCase{"null", "null", "{}"}, ParseCase{"false", " false ", "{}"},
        ParseCase{"zero", "0", "{}"}, ParseCase{"zero_real", "0.0", "{}"},
        ParseCase{"empty_text", R"("")", "{}"},
        ParseCase{"object_as_is", R"({"b":1,"a":[2]})", R"({"b":1,"a":[2]})"},
        ParseCase{"array", "[1]", "SDK106"}, ParseCase{"text", R"("x")", "SDK106"},
        ParseCase{"true", "true", "SDK106"}, ParseCase{"number", "7", "SDK106"},
        ParseCase{"html", "<html>Bad Gateway</html>", "SDK104"},
        ParseCase{"empty_body", "", "SDK104"}, ParseCase{"not_utf8", "{\"a\":\"\xFF\"}", "SDK104"},
        ParseCase{"truncated", R"({"words_result":[)", "SDK104"},
        // Refused before anything builds or walks the tree; brackets inside a
        // text do not count.
        ParseCase{"nested_too_deep",
                  "{\"error_code\":" + std::string(20000, '[') + std::string(20000, ']') + "}",
                  "SDK104"},
        ParseCase{"nested_at_the_bound",
                  "{\"a\":" + std::string(kMaxReplyDepth - 1, '[') +
                      std::string(kMaxReplyDepth - 1, ']') + "}",
                  "{\"a\":" + std::string(kMaxReplyDepth - 1, '[') +
                      std::string(kMaxReplyDepth - 1, ']') + "}"},
        ParseCase{"brackets_in_text", "{\"a\":\"" + std::string(1000, '[') + "\\\"\"}",
                  "{\"a\":\"" + std::string(1000, '[') + "\\\"\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Expects four exchanges: token, POST answered with 110, new token, POST again.
TEST_F(Base, RetryAfter110FetchesANewTokenAndPostsAgainOnce) {
  transport->reply(tokenReply("tok-1"));
  transport->reply(R"({"error_code":110,"error_msg":"Access token invalid"})");
  transport->reply(tokenReply("tok-2"));
  transport->reply(R"({"words_result":[]})");
  auto ocr = client();
  // Calls post directly, so that a header of the caller's own can be followed into the retry.
  const Json result =
      ocr.post(std::string(kBase) + kPath, {{"image", "AAAA"}}, OrderedMap{{"X-A", "1"}});

  EXPECT_EQ(result, Json::parse(R"({"words_result":[]})"));
  ASSERT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent()[2].method, "GET");
  const HttpRequest &first = sent()[1], &retry = sent()[3];
  // The retry's query is built from the new token alone: _proccessRequest runs once per call, so
  // its two parameters are not added again.
  EXPECT_EQ(retry.query, (OrderedMap{{"access_token", "tok-2"}}));
  EXPECT_EQ(retry.url, first.url);
  // The form must survive the first sending, since the same request object is sent twice.
  EXPECT_EQ(retry.form, first.form);
  EXPECT_EQ(retry.headers, (OrderedMap{{"X-A", "1"}}));
}

TEST_F(Base, SecondRetryCodeIsReturnedWithoutAThirdPost) {
  transport->reply(tokenReply("tok-1"));
  transport->reply(R"({"error_code":110,"error_msg":"first"})");
  transport->reply(tokenReply("tok-2"));
  transport->reply(R"({"error_code":110,"error_msg":"second"})");
  // A third token and a good reply lie ready, so that a further retry would succeed and be
  // noticed: the result would be {} instead of "second".
  transport->reply(tokenReply("tok-3"));
  transport->reply("{}");
  const Json result = client().basicGeneral("png");
  EXPECT_EQ(result["error_msg"], "second");
  EXPECT_EQ(sent().size(), 4u);
}

// A retry needs the number 110, in error_code, on a token account. Each case breaks one of these
// conditions.
TEST_F(Base, NoRetryForOtherCodesOrSignedAccounts) {
  struct Case {
    std::string account, reply;
  };
  const std::vector<Case> cases = {
      {tokenReply(), R"({"error_code":"110"})"},
      {tokenReply(), R"({"error_code":111})"},
      {tokenReply(), R"({"error_msg":110})"},
      {kSignedReply, R"({"error_code":110})"},
  };
  for (const auto& c : cases) {
    transport = std::make_shared<ScriptedTransport>();
    transport->reply(c.account);
    transport->reply(c.reply);
    // These two replies would serve a retry if one happened; the count of two requests shows that
    // they stay unused.
    transport->reply(tokenReply("tok-2"));
    transport->reply("{}");
    EXPECT_EQ(client().basicGeneral("png"), Json::parse(c.reply));
    EXPECT_EQ(sent().size(), 2u) << c.reply;
  }
}

// Lets each of the four exchanges of a retried call time out in turn. With timedOut = 2 the token,
// the POST and the retry token are sent, three requests, and the call must stop there.
TEST_F(Base, TimeOutAnywhereEndsTheCallWithTheTimeOutResult) {
  // The exchange that times out: 0 token, 1 post, 2 retry token, 3 retry post.
  for (int timedOut = 0; timedOut < 4; ++timedOut) {
    transport = std::make_shared<ScriptedTransport>();
    const std::vector<std::string> replies = {tokenReply("tok-1"), R"({"error_code":110})",
                                              tokenReply("tok-2"), R"({"words_result":[]})"};
    for (int i = 0; i < 4; ++i) {
      if (i == timedOut) {
        transport->fail(Outcome::kTimeout, "read timed out");
      } else {
        transport->reply(replies[i]);
      }
    }
    // The whole text is compared, so the transport's "read timed out" must not appear in it.
    EXPECT_EQ(client().basicGeneral("png").dump(), kTimeoutResult) << timedOut;
    EXPECT_EQ(sent().size(), static_cast<std::size_t>(timedOut + 1));
  }
}

// The caller's cancel reaches every exchange; a cancelled one ends the call, with no retry.
TEST_F(Base, CancelReachesEachExchangeAndEndsTheCall) {
  // The function captures this flag by reference, so the copies held by the recorded requests see
  // later changes to it.
  bool cancel = false;
  ZorvOcr::Config config{kBase, "", transport, clock, {}, {}};
  config.cancelled = [&cancel] { return cancel; };
  ZorvOcr ocr("app", "ak", kSecret, config);
  transport->reply(tokenReply("tok-1"));
  // The scripted outcome ends the call; the flag itself stays false while the call runs.
  transport->fail(Outcome::kCancelled, "cancelled");
  const Json result = ocr.basicGeneral("png");
  EXPECT_EQ(result["error_code"], "SDK109");
  ASSERT_EQ(sent().size(), 2u);
  // Switches the flag both ways for each recorded request, to show that it carries the caller's
  // function and not some other one.
  for (const HttpRequest& request : sent()) {
    ASSERT_TRUE(request.cancelled);
    cancel = false;
    EXPECT_FALSE(request.cancelled());
    cancel = true;
    EXPECT_TRUE(request.cancelled());
  }
}

// The refresh fails before _auth stores anything, so tok-1 and the account kind remain. The clock
// has not moved, so the second call finds the token fresh and posts with it at once: the fourth
// request is a POST, not a GET.
TEST_F(Base, TimedOutRefreshKeepsTheCachedTokenAndKind) {
  transport->reply(tokenReply("tok-1"));
  transport->reply(R"({"error_code":110})");
  transport->fail(Outcome::kTimeout);
  transport->reply("{}");
  auto ocr = client();
  EXPECT_EQ(ocr.basicGeneral("png")["error_code"], "SDK108");
  EXPECT_EQ(ocr.basicGeneral("png"), Json::object());

  ASSERT_EQ(sent().size(), 4u);
  EXPECT_EQ(sent()[3].method, "POST");
  EXPECT_EQ(*sent()[3].query.find("access_token"), "tok-1");
}

// The responses in the order they are given out, and the code the call must end with.
struct FailureCase {
  const char* name;
  std::vector<HttpResponse> script;
  std::string code;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A delivered reply; outcome keeps its default value.
HttpResponse ok(const std::string& body) {
  HttpResponse r;
  r.status = 200;
  r.body = body;
  return r;
}
// Longer than the usual "ak", so that finding it in a message cannot be a chance match within some
// word.
constexpr char kApiKey[] = "ak-of-this-account";

// A careless transport whose error text holds secrets: they must not reach the result.
HttpResponse broken(Outcome outcome, const std::string& leak = "") {
  HttpResponse r;
  r.outcome = outcome;
  r.error = std::string("failed near client_id=") + kApiKey + "&client_secret=" + kSecret + leak;
  return r;
}

class Failures : public Base, public ::testing::WithParamInterface<FailureCase> {};

// Whatever goes wrong, the caller gets an object of exactly two members whose message holds
// neither key nor the token.
TEST_P(Failures, ReportedAsResultObjectsWithoutSecrets) {
  const FailureCase& c = GetParam();
  // Pushed straight into the script, because these responses set outcome and error text as well as
  // a body.
  for (const auto& r : c.script) transport->script.push_back(r);
  auto ocr = client(kApiKey);
  const Json result = ocr.basicGeneral("png");
  ASSERT_TRUE(result.is_object());
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result.begin().key(), "error_code");
  EXPECT_EQ(result["error_code"], c.code);
  const std::string message = result["error_msg"].get<std::string>();
  EXPECT_FALSE(message.empty());
  // Searched for in each message: both keys, the token, and the start of the secret behind its
  // parameter name.
  for (const char* secret : {kSecret, kApiKey, "tok-1", "client_secret=sk", "?"}) {
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
}

const std::string kTokenThenPost = tokenReply("tok-1");

// The name tells which exchange fails. The text " tok-1" is leaked just on a POST, because the
// client can blank a token only once it has stored one. Two bodies with tok-1 in them, "tok-1
// oops" and the array, check that a message does not quote the reply. A null token reply is a
// failure, though null as the answer to a POST gives {}. The 20-digit expires_in exceeds the range
// of std::int64_t. The empty script makes the transport fail on the first request.
INSTANTIATE_TEST_SUITE_P(
    Codes, Failures,
    ::testing::Values(
        FailureCase{"connect_on_token", {broken(Outcome::kConnectFailure)}, "SDK101"},
        FailureCase{"tls_on_token", {broken(Outcome::kTlsFailure)}, "SDK102"},
        FailureCase{"other_on_post",
                    {ok(kTokenThenPost), broken(Outcome::kOtherFailure, " tok-1")},
                    "SDK103"},
        FailureCase{"connect_on_post",
                    {ok(kTokenThenPost), broken(Outcome::kConnectFailure, " tok-1")},
                    "SDK101"},
        FailureCase{"token_not_json", {ok("<html>502</html>")}, "SDK104"},
        FailureCase{"token_not_utf8", {ok("{\"scope\":\"\xC0\xAF\"}")}, "SDK104"},
        FailureCase{"post_not_json", {ok(kTokenThenPost), ok("tok-1 oops")}, "SDK104"},
        FailureCase{"token_not_object", {ok(R"(["tok-1"])")}, "SDK105"},
        FailureCase{"token_null", {ok("null")}, "SDK105"},
        FailureCase{"expires_real", {ok(R"({"access_token":"tok-1","expires_in":1.5})")}, "SDK105"},
        FailureCase{
            "expires_signed_text", {ok(R"({"access_token":"tok-1","expires_in":"-5"})")}, "SDK105"},
        FailureCase{
            "expires_huge_text", {ok(R"({"expires_in":"99999999999999999999"})")}, "SDK105"},
        FailureCase{
            "expires_bool", {ok(R"({"access_token":"tok-1","expires_in":true})")}, "SDK105"},
        FailureCase{
            "scope_without_token", {ok(R"({"expires_in":9,"scope":"lumo_all_scope"})")}, "SDK105"},
        FailureCase{"scope_with_numeric_token",
                    {ok(R"({"access_token":7,"scope":"lumo_all_scope"})")},
                    "SDK105"},
        FailureCase{"post_array", {ok(kTokenThenPost), ok(R"(["tok-1"])")}, "SDK106"},
        FailureCase{"token_nested_too_deep",
                    {ok("{\"access_token\":" + std::string(88000, '[') + "}")},
                    "SDK104"},
        FailureCase{"reply_too_large", {ok(kTokenThenPost), broken(Outcome::kTooLarge)}, "SDK107"},
        FailureCase{"reply_cut_short", {ok(kTokenThenPost), broken(Outcome::kCutShort)}, "SDK103"},
        FailureCase{"transport_used_up", {}, "SDK103"}),
    [](const auto& info) { return std::string(info.param.name); });

// The token request carries the secret key in its query, and a token account's calls the token:
// over plain http they go only to this machine, as libcurl reads the address, and past every
// proxy.
TEST_F(Base, PlainHttpGoesOnlyToThisMachineAndDirectly) {
  struct Case {
    const char* base_url;
    bool sent;
  };
  const Case cases[] = {
      {"http://svc.test", false},           {"HTTP://10.0.0.5:8080", false},
      {"http://127.0.0.1.svc.test", false}, {"http://127.0.0.1@svc.test", false},
      {"http://localhost:8080", true},      {"http://[::1]:8080", true},
      {"http://0x7f.1:8080", true},  // libcurl connects to 127.0.0.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_url);
    transport = std::make_shared<ScriptedTransport>();
    transport->reply(tokenReply());
    transport->reply("{}");
    ZorvOcr ocr("app", "ak", kSecret, {c.base_url, "", transport, clock});
    // Both schemes get a proxy, so that a request which followed the map would show it.
    ocr.setProxies({{"http", "http://proxy.test:3128"}, {"https", "http://proxy.test:3128"}});
    const Json result = ocr.basicGeneral("png");
    if (!c.sent) {
      EXPECT_EQ(result.value("error_code", ""), "SDK103");
      EXPECT_NE(result.value("error_msg", "").find("plain http"), std::string::npos) << result;
      // Not even the token request may leave, since it carries the secret key.
      EXPECT_TRUE(sent().empty());
      continue;
    }
    EXPECT_EQ(result, Json::object());
    ASSERT_EQ(sent().size(), 2u);
    // The empty entry for http takes the place of the caller's map and tells the transport to go
    // directly.
    for (const auto& r : sent()) EXPECT_EQ(r.proxies, (OrderedMap{{"http", ""}}));
  }

  // An https service's token stays off a plain-http address that a caller posts to.
  transport = std::make_shared<ScriptedTransport>();
  // The base address is https, so the token fetch goes through; the POST to the plain address is
  // then stopped before the transport sees it, which leaves a single request.
  transport->reply(tokenReply());
  EXPECT_EQ(client().post("http://svc.test/p", {{"f", "v"}})["error_code"], "SDK103");
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].method, "GET");
}

// The first token lives 100 s and is stale at 70. The second fetch grants the scope without a
// token and is refused with SDK105. The third call must fetch again, which makes three token
// requests.
TEST_F(Base, UnusableTokenReplyLeavesTheCacheAlone) {
  transport->reply(R"({"access_token":"tok-1","expires_in":100,"scope":"lumo_all_scope"})");
  transport->reply("{}");
  // Were this stored, its lifetime would spare the next fetch.
  transport->reply(R"({"expires_in":1000,"scope":"lumo_all_scope"})");
  // A signed account this time, so the last call also shows that the account kind follows the new
  // reply.
  transport->reply(tokenReply("tok-3", "other"));
  transport->reply("{}");
  auto ocr = client();
  ocr.basicGeneral("png");
  clock->seconds = kT + 70;
  EXPECT_EQ(ocr.basicGeneral("png")["error_code"], "SDK105");
  EXPECT_EQ(ocr.basicGeneral("png"), Json::object());
  EXPECT_EQ(tokenRequests(), 3);
}

// The URL's pairs are decoded into the map ahead of the client's own: %2B becomes "+" and "+" a
// space. Query and fragment are gone from the address.
TEST_F(Base, UrlQueryOfATokenAccountTravelsInTheMap) {
  transport->reply(tokenReply());
  transport->reply("{}");
  client().post(std::string(kBase) + "/p?a=1%2B1&b=x+y#frag", {{"f", "v"}});
  const HttpRequest& post = sent().at(1);
  EXPECT_EQ(post.url, std::string(kBase) + "/p");
  EXPECT_EQ(post.query, (OrderedMap{{"a", "1+1"},
                                    {"b", "x y"},
                                    {"access_token", "tok-1"},
                                    {"zorvSdk", "cpp"},
                                    {"zorvVersion", "2_2_15"}}));
}

// Overrides the validation hook to refuse any form that holds an image.
class Refusing : public ZorvOcr {
 public:
  using ZorvOcr::ZorvOcr;

 protected:
  std::optional<Json> _validate(const std::string&, const OrderedMap& data) override {
    if (data.contains("image")) return Json{{"error_code", "refused"}};
    return std::nullopt;
  }
};

// No reply is scripted: the refusal has to come back before the token is fetched, so the transport
// must have seen nothing.
TEST_F(Base, ValidationRefusalIsReturnedUnsent) {
  Refusing ocr("app", "ak", kSecret, {kBase, "", transport, clock});
  EXPECT_EQ(ocr.basicGeneral("png"), (Json{{"error_code", "refused"}}));
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace zorv
