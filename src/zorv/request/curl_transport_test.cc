// The libcurl transport over real HTTPS, against the local stand-in of the service.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ports.h"
#include "standin_suite.h"
#include "zorv/http_transport.h"

namespace zorv {
namespace {

using Json = standin::Json;
using Outcome = HttpResponse::Outcome;

const char kEchoPath[] = "/echo";
const char kSecret[] = "s3cret-value-never-shown";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Json pairs(const OrderedMap& map) {
  Json out = Json::array();
  for (const auto& [k, v] : map) out.push_back({k, v});
  return out;
}

class CurlTransportTest : public standin::StandInSuite {
 protected:
  HttpRequest request(const std::string& method, const std::string& path = kEchoPath) const {
    HttpRequest r;
    r.method = method;
    r.url = server_->base_url() + path;
    r.ca_file = server_->ca_file();
    r.connect_timeout = 10;
    r.read_timeout = 10;
    return r;
  }
  void script(const Json& reply, const std::string& path = kEchoPath) {
    server_->configure({{"default", {{path, reply}}}});
  }

  std::shared_ptr<HttpTransport> transport_ = makeCurlTransport();
};

// --- what goes on the wire -------------------------------------------------------------------

struct WireCase {
  std::string name;
  std::string method;
  OrderedMap query, form, headers;
  std::string raw_query, raw_body;
  std::set<std::string> own_headers;  // the only header names the transport may add
};

class WireTest : public CurlTransportTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, QueryFormAndHeadersGoOutInOrderAndEncoded) {
  const WireCase& c = GetParam();
  script({{"json", {{"ok", true}}}});
  HttpRequest r = request(c.method);
  r.query = c.query;
  r.form = c.form;
  r.headers = c.headers;

  HttpResponse reply = transport_->send(r);
  ASSERT_EQ(reply.outcome, Outcome::kOk) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(Json::parse(reply.body), Json({{"ok", true}}));

  Json records = server_->records();
  ASSERT_EQ(records.size(), 1u);
  const Json& got = records[0];
  EXPECT_EQ(got["method"], c.method);
  EXPECT_EQ(got["raw_query"], c.raw_query);
  EXPECT_EQ(got["query"], pairs(c.query));
  EXPECT_EQ(got["raw_body"], c.raw_body);
  EXPECT_EQ(got["form"], pairs(c.form));

  Json given = Json::array();
  for (const auto& h : got["headers"]) {
    const std::string name = h[0];
    if (c.own_headers.count(name)) continue;
    given.push_back(h);
  }
  EXPECT_EQ(given, pairs(c.headers)) << got["headers"].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"GetQueryInMapOrder",
                 "GET",
                 {{"z", "1"}, {"a", "x y"}, {"b", "+/=~\xC3\xBC&"}},
                 {},
                 {},
                 "z=1&a=x+y&b=%2B%2F%3D%7E%C3%BC%26",
                 "",
                 {"Host"}},
        WireCase{"PostFormBase64Intact",
                 "POST",
                 {{"access_token", "t.1-2"}, {"zorvSdk", "cpp"}},
                 {{"image", "QUJD+/9z=="}, {"z", "1 2"}, {"a", ""}, {"n&m=", "\xC3\xBC~"}},
                 {},
                 "access_token=t.1-2&zorvSdk=cpp",
                 "image=QUJD%2B%2F9z%3D%3D&z=1+2&a=&n%26m%3D=%C3%BC%7E",
                 {"Host", "Content-Length", "Content-Type"}},
        WireCase{"HeadersUnderGivenNamesInOrder",
                 "POST",
                 {},
                 {{"image", "x"}},
                 {{"X-Zeta", "1"}, {"x-alpha", "two words"}, {"Empty", ""}, {"x-vqe-date", "D"}},
                 "",
                 "image=x",
                 {"Host", "Content-Length", "Content-Type"}},
        WireCase{
            "EmptyPost", "POST", {}, {}, {}, "", "", {"Host", "Content-Length", "Content-Type"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CurlTransportTest, GivenHostHeaderReplacesOwnAndCertificateIsStillChecked) {
  HttpRequest r = request("POST");
  r.headers = {{"Host", "aip.kestocloud.com"}, {"x-vqe-date", "2019-05-01T08:30:00Z"}};
  ASSERT_EQ(transport_->send(r).outcome, Outcome::kOk);

  const Json sent = server_->records()[0]["headers"];
  Json hosts = Json::array();
  for (const auto& h : sent) {
    if (h[0] == "Host" || h[0] == "host") hosts.push_back(h);
  }
  EXPECT_EQ(hosts, Json::parse(R"([["Host","aip.kestocloud.com"]])")) << sent.dump();

  r.ca_file.clear();  // the Host header must not change whose certificate is trusted
  EXPECT_EQ(transport_->send(r).outcome, Outcome::kTlsFailure);
}

TEST_F(CurlTransportTest, LargeBodiesArriveWholeBothWays) {
  const std::size_t reply_size = 8u << 20;
  script({{"fault", "large"}, {"size", reply_size}});
  // 4 MiB of Base64 text: the whole alphabet over and over, so "+" and "/" recur, then "==".
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string image;
  for (int i = 0; i < 65536; ++i) image += alphabet;
  image += "==";
  HttpRequest r = request("POST");
  r.form = {{"image", image}};

  HttpResponse reply = transport_->send(r);
  ASSERT_EQ(reply.outcome, Outcome::kOk) << reply.error;
  ASSERT_EQ(reply.body.size(), reply_size);
  EXPECT_FALSE(Json::parse(reply.body, nullptr, false).is_discarded());

  const Json got = server_->records()[0];
  // Each 64-character round goes out as 62 plain bytes and two 3-byte escapes.
  EXPECT_EQ(got["body_size"], 6 + 65536 * 68 + 6);
  EXPECT_TRUE(got["form"] == Json::array({{"image", image}})) << "form differs";
  for (const auto& h : got["headers"]) EXPECT_NE(h[0], "Expect") << "no 100-continue round trip";
}

// --- replies and faults ----------------------------------------------------------------------

struct FaultCase {
  std::string name;
  Json reply;
  double read_timeout;
  Outcome outcome;
  long status;
  std::string body_start;
  double min_seconds, max_seconds;
};

class FaultTest : public CurlTransportTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsInItsDefinedOutcome) {
  const FaultCase& c = GetParam();
  script(c.reply);
  HttpRequest r = request("POST");
  r.read_timeout = c.read_timeout;
  r.query = {{"access_token", kSecret}};
  r.form = {{"image", "QUJD"}};

  const auto start = std::chrono::steady_clock::now();
  HttpResponse reply = transport_->send(r);
  const double took = secondsSince(start);

  EXPECT_EQ(reply.outcome, c.outcome) << reply.error;
  EXPECT_GE(took, c.min_seconds);
  EXPECT_LE(took, c.max_seconds);
  EXPECT_EQ(reply.error.find(kSecret), std::string::npos) << reply.error;
  if (c.outcome == Outcome::kOk) {
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.rfind(c.body_start, 0), 0u) << reply.body.substr(0, 80);
  } else {
    EXPECT_FALSE(reply.error.empty());
  }

  // A broken exchange leaves nothing behind: the next one on the same transport is clean.
  script({{"json", {{"next", 1}}}});
  HttpResponse next = transport_->send(request("GET"));
  ASSERT_EQ(next.outcome, Outcome::kOk) << next.error;
  EXPECT_EQ(next.body, R"({"next": 1})");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FaultTest,
    ::testing::Values(
        FaultCase{"Status502Html", {{"fault", "html_502"}}, 5, Outcome::kOk, 502, "<html>", 0, 5},
        FaultCase{"ErrorStatusJson",
                  {{"status", 404}, {"json", {{"error_code", 3}}}},
                  5,
                  Outcome::kOk,
                  404,
                  R"({"error_code": 3})",
                  0,
                  5},
        FaultCase{"NonJson", {{"fault", "non_json"}}, 5, Outcome::kOk, 200, "this is not", 0, 5},
        FaultCase{"NeverAnswers", {{"fault", "hang"}}, 0.5, Outcome::kTimeout, 0, "", 0.5, 1.5},
        FaultCase{"StallsAfterHeaders",
                  {{"fault", "stall_after_headers"}},
                  0.5,
                  Outcome::kTimeout,
                  0,
                  "",
                  0.5,
                  1.5},
        FaultCase{"TrickleSlowerThanReadTimeout",
                  {{"fault", "trickle"}, {"interval_ms", 2000}},
                  0.4,
                  Outcome::kTimeout,
                  0,
                  "",
                  0.4,
                  1.4},
        // Each wait is shorter than the read time-out, the whole reply takes longer: it counts
        // the longest wait, not the total.
        FaultCase{"TrickleFasterThanReadTimeout",
                  {{"fault", "trickle"}, {"interval_ms", 40}, {"json", {{"w", "abcdefghij"}}}},
                  0.4,
                  Outcome::kOk,
                  200,
                  R"({"w": "abcdefghij"})",
                  0.6,
                  5},
        FaultCase{
            "ConnectionReset", {{"fault", "reset"}}, 5, Outcome::kConnectFailure, 0, "", 0, 5},
        // Headers are held whole in memory: too long a line, or too many lines, is a reply too
        // large, like a body over its limit, whichever limit (libcurl's or ours) it meets first.
        FaultCase{"HeaderLineOverLibcurlsLimit",
                  {{"fault", "long_header"}, {"size", 200 << 10}},
                  5,
                  Outcome::kTooLarge,
                  0,
                  "",
                  0,
                  5},
        FaultCase{"HeaderLineOverOurLimit",
                  {{"fault", "long_header"}, {"size", 80 << 10}},
                  5,
                  Outcome::kTooLarge,
                  0,
                  "",
                  0,
                  5},
        FaultCase{"ManyHeadersOverTheLimit",
                  {{"fault", "long_header"}, {"size", 100}, {"count", 4000}},
                  5,
                  Outcome::kTooLarge,
                  0,
                  "",
                  0,
                  5},
        FaultCase{"ManyHeadersWithinTheLimit",
                  {{"fault", "long_header"}, {"size", 100}, {"count", 500}},
                  5,
                  Outcome::kOk,
                  200,
                  "{}",
                  0,
                  5}),
    [](const auto& info) { return info.param.name; });

TEST_F(CurlTransportTest, ConnectTimeoutEndsOnTime) {
  standin::SilentPort silent;
  ASSERT_TRUE(silent.ready()) << "could not fill the accept queue";
  HttpRequest r = request("GET");
  r.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
  r.connect_timeout = 0.5;

  const auto start = std::chrono::steady_clock::now();
  HttpResponse reply = transport_->send(r);
  const double took = secondsSince(start);
  EXPECT_EQ(reply.outcome, Outcome::kTimeout) << reply.error;
  EXPECT_GE(took, 0.5);
  EXPECT_LE(took, 1.5);
}

// A cancel ends the exchange long before any time-out would, whether it waits to connect or for
// a reply; the connection goes with it.
TEST_F(CurlTransportTest, CancelAbortsTheExchangeInFlight) {
  standin::SilentPort silent;
  ASSERT_TRUE(silent.ready()) << "could not fill the accept queue";
  script({{"fault", "hang"}});
  for (const bool connecting : {false, true}) {
    SCOPED_TRACE(connecting ? "while connecting" : "while waiting for the reply");
    HttpRequest r = request("POST");
    r.form = {{"image", "QUJD"}};
    r.connect_timeout = 60;
    r.read_timeout = 60;
    if (connecting) r.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const auto start = std::chrono::steady_clock::now();
    r.cancelled = [start] { return secondsSince(start) > 0.3; };

    HttpResponse reply = transport_->send(r);
    EXPECT_EQ(reply.outcome, Outcome::kCancelled) << reply.error;
    EXPECT_LE(secondsSince(start), 10.0);  // a hang, not a speed check: the time-outs are 60 s
  }
  script({{"json", {{"next", 1}}}});
  HttpResponse next = transport_->send(request("GET"));
  ASSERT_EQ(next.outcome, Outcome::kOk) << next.error;
  EXPECT_EQ(next.body, R"({"next": 1})");
}

TEST_F(CurlTransportTest, TokenRequestAndPostShareOneConnection) {
  ASSERT_EQ(transport_->send(request("GET")).outcome, Outcome::kOk);
  ASSERT_EQ(transport_->send(request("POST")).outcome, Outcome::kOk);
  auto other = makeCurlTransport();
  ASSERT_EQ(other->send(request("POST")).outcome, Outcome::kOk);

  Json records = server_->records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["connection"], records[1]["connection"]);
  EXPECT_NE(records[1]["connection"], records[2]["connection"]);
}

// --- failures before any reply ---------------------------------------------------------------

struct FailureCase {
  std::string name;
  enum Target { kStandIn, kClosedPort } target;
  std::string ca_file;  // "<standin>" for the stand-in's CA
  OrderedMap proxies;
  Outcome outcome;
};

class FailureTest : public CurlTransportTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  static std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
  }
};

TEST_P(FailureTest, IsReportedWithoutRequestData) {
  const FailureCase& c = GetParam();
  HttpRequest r = request("POST");
  if (c.target == FailureCase::kClosedPort) {
    r.url = "https://127.0.0.1:" + std::to_string(standin::closedPort()) + "/";
  }
  r.ca_file = c.ca_file == "<standin>" ? server_->ca_file() : c.ca_file;
  if (r.ca_file == "<garbage>") r.ca_file = writeFile("not-a-bundle.pem", "no certificate here\n");
  OrderedMap proxies;
  for (const auto& [scheme, address] : c.proxies) {
    proxies.set(scheme, address == "<closed>"
                            ? "http://127.0.0.1:" + std::to_string(standin::closedPort())
                            : address);
  }
  r.proxies = proxies;
  r.query = {{"client_secret", kSecret}};
  r.headers = {{"authorization", kSecret}};
  r.form = {{"image", kSecret}};

  HttpResponse reply = transport_->send(r);
  EXPECT_EQ(reply.outcome, c.outcome) << reply.error;
  if (c.outcome != Outcome::kOk) {
    EXPECT_FALSE(reply.error.empty());
    EXPECT_EQ(reply.error.find(kSecret), std::string::npos) << reply.error;
    EXPECT_EQ(reply.error.find("s3cret"), std::string::npos) << reply.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transport, FailureTest,
    ::testing::Values(
        FailureCase{
            "ClosedPort", FailureCase::kClosedPort, "<standin>", {}, Outcome::kConnectFailure},
        FailureCase{"UntrustedCertificate", FailureCase::kStandIn, "", {}, Outcome::kTlsFailure},
        FailureCase{"CaBundleMissing",
                    FailureCase::kStandIn,
                    "/nonexistent/ca.pem",
                    {},
                    Outcome::kTlsFailure},
        FailureCase{"CaBundleNotPem", FailureCase::kStandIn, "<garbage>", {}, Outcome::kTlsFailure},
        FailureCase{"ProxyForSchemeUnreachable",
                    FailureCase::kStandIn,
                    "<standin>",
                    {{"https", "<closed>"}},
                    Outcome::kConnectFailure},
        FailureCase{"ProxyForOtherSchemeUnused",
                    FailureCase::kStandIn,
                    "<standin>",
                    {{"http", "<closed>"}},
                    Outcome::kOk}),
    [](const auto& info) { return info.param.name; });

TEST_F(CurlTransportTest, EmptyProxyMapHonoursEnvironment) {
  struct Case {
    std::optional<std::string> no_proxy;
    Outcome outcome;
  };
  const std::string proxy = "http://127.0.0.1:" + std::to_string(standin::closedPort());
  for (const Case& c :
       {Case{std::nullopt, Outcome::kConnectFailure}, Case{"127.0.0.1", Outcome::kOk}}) {
    ::setenv("https_proxy", proxy.c_str(), 1);
    if (c.no_proxy) ::setenv("no_proxy", c.no_proxy->c_str(), 1);
    HttpResponse reply = makeCurlTransport()->send(request("GET"));
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    EXPECT_EQ(reply.outcome, c.outcome)
        << "no_proxy=" << c.no_proxy.value_or("(unset)") << ": " << reply.error;
  }
}

// libcurl quotes a proxy address it cannot use whole, password and all, whether the request or
// the environment named it.
TEST_F(CurlTransportTest, ProxyCredentialsStayOutOfErrors) {
  const std::string proxy = std::string("foo://proxy-user:") + kSecret + "@127.0.0.1:1";
  for (const bool from_environment : {false, true}) {
    SCOPED_TRACE(from_environment ? "environment" : "request");
    HttpRequest r = request("GET");
    if (from_environment) {
      ::setenv("https_proxy", proxy.c_str(), 1);
    } else {
      r.proxies = {{"https", proxy}};
    }
    HttpResponse reply = makeCurlTransport()->send(r);
    ::unsetenv("https_proxy");
    EXPECT_NE(reply.outcome, Outcome::kOk);
    EXPECT_NE(reply.error.find("proxy"), std::string::npos) << reply.error;
    EXPECT_EQ(reply.error.find("s3cret"), std::string::npos) << reply.error;
  }
}

TEST_F(CurlTransportTest, MalformedRequestsAreRefusedUnsent) {
  struct Case {
    std::string name;
    HttpRequest request;
  };
  HttpRequest injected = request("POST");
  injected.headers = {{"x-vqe-date", "today\r\nX-Forged: 1"}};
  HttpRequest bad_name = request("POST");
  bad_name.headers = {{"Bad Name", "1"}};
  HttpRequest put = request("PUT");
  HttpRequest file = request("GET");
  file.url = "file:///etc/passwd";
  HttpRequest get_with_body = request("GET");
  get_with_body.form = {{"a", "1"}};

  for (const Case& c :
       {Case{"header injection", injected}, Case{"header name", bad_name}, Case{"method", put},
        Case{"scheme", file}, Case{"GET body", get_with_body}}) {
    HttpResponse reply = transport_->send(c.request);
    EXPECT_EQ(reply.outcome, Outcome::kOtherFailure) << c.name;
    EXPECT_FALSE(reply.error.empty()) << c.name;
  }
  EXPECT_TRUE(server_->records().empty());
}

}  // namespace
}  // namespace zorv
