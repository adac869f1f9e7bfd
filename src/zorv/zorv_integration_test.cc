// The service client over real HTTPS and libcurl, against the local stand-in of the service.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ports.h"
#include "standin_suite.h"
#include "zorv/zorv.h"

namespace zorv {
namespace {

const char kGeneralBasic[] = "/rest/2.0/ocr/v1/general_basic";
const char kToken[] = "/oauth/2.0/token";
// Image bytes whose Base64 text holds "/" and "=": YWJj//4=
const std::string kImage("abc\xFF\xFE");
const Json kTimeoutResult = {{"error_code", "SDK108"},
                             {"error_msg", "connection or read data timeout"}};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ZorvIntegrationTest : public standin::StandInSuite {
 protected:
  std::unique_ptr<ZorvOcr> client(const std::string& base_url = server_->base_url(),
                                  const std::string& ca_file = server_->ca_file(),
                                  const std::string& secret = "standin-secret-key") const {
    ZorvBase::Config config;
    config.base_url = base_url;
    config.ca_file = ca_file;
    return std::make_unique<ZorvOcr>("app-id", "standin-api-key", secret, config);
  }
};

TEST_F(ZorvIntegrationTest, TokenAccountSendsTokenOverOneConnection) {
  Json result = client()->basicGeneral(kImage);
  EXPECT_EQ(result["words_result"], Json::parse(R"([{"words":"standin"}])")) << result.dump();

  Json records = server_->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["path"], kToken);
  EXPECT_EQ(records[1]["path"], kGeneralBasic);
  EXPECT_EQ(records[1]["account"], "token");
  EXPECT_EQ(records[1]["query"][0], Json::array({"access_token", "standin-token-1"}));
  EXPECT_EQ(records[1]["form"], Json::parse(R"([["image","YWJj//4="]])"));
  EXPECT_EQ(records[0]["connection"], records[1]["connection"]);
}

struct SignedCase {
  std::string name;
  std::string secret;
  std::optional<OrderedMap> headers;
  bool accepted;
};

class SignedTest : public ZorvIntegrationTest, public ::testing::WithParamInterface<SignedCase> {};

// The stand-in checks the signature with its own implementation of the algorithm.
TEST_P(SignedTest, SignatureIsCheckedByTheService) {
  const SignedCase& c = GetParam();
  server_->configure(
      {{"token", {{"access_token", "t"}, {"expires_in", 3600}, {"scope", "public"}}}});
  auto ocr = client(server_->base_url(), server_->ca_file(), c.secret);

  Json result = ocr->post(server_->base_url() + kGeneralBasic, {{"image", "YWJj//4="}}, c.headers);

  const Json sent = server_->records(kGeneralBasic);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["account"], "signed");
  if (c.accepted) {
    EXPECT_FALSE(result.contains("error_code")) << result.dump() << sent[0].dump();
    EXPECT_FALSE(sent[0].contains("signature_error")) << sent[0].dump();
  } else {
    EXPECT_EQ(result["error_code"], 14) << result.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, SignedTest,
    ::testing::Values(SignedCase{"NoCallerHeaders", "standin-secret-key", std::nullopt, true},
                      SignedCase{"CallerHeaderSignedToo", "standin-secret-key",
                                 OrderedMap{{"Accept", "text/plain"}, {"X-Extra", " a b~ "}}, true},
                      // The token endpoint refuses the secret; its error reply makes a signed
                      // account, and the wrong secret a wrong signature.
                      SignedCase{"WrongSecret", "not-the-secret", std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ZorvIntegrationTest, Error110IsRetriedOnceWithANewToken) {
  struct Case {
    int errors;
    bool recovered;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.errors);
    server_->reset();
    server_->configure({{"error_110", c.errors}});

    Json result = client()->basicGeneral(kImage);

    EXPECT_EQ(result.contains("words_result"), c.recovered) << result.dump();
    if (!c.recovered) {
      EXPECT_EQ(result["error_code"], 110);
    }
    EXPECT_EQ(server_->records(kToken).size(), 2u);
    const Json posts = server_->records(kGeneralBasic);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1]["query"], Json::parse(R"([["access_token","standin-token-2"]])"));
    EXPECT_EQ(posts[1]["form"], posts[0]["form"]);
  }
}

TEST_F(ZorvIntegrationTest, UntrustedCertificateIsRefused) {
  Json result = client(server_->base_url(), "")->basicGeneral(kImage);
  EXPECT_EQ(result["error_code"], "SDK102") << result.dump();
  EXPECT_TRUE(server_->records().empty());
}

TEST_F(ZorvIntegrationTest, ConnectTimeoutGivesTimeoutResultOnTime) {
  standin::SilentPort silent;
  ASSERT_TRUE(silent.ready());
  auto ocr = client("https://127.0.0.1:" + std::to_string(silent.port()));
  ocr->setConnectionTimeoutInMillis(500);

  const auto start = std::chrono::steady_clock::now();
  Json result = ocr->basicGeneral(kImage);
  const double took = secondsSince(start);
  EXPECT_EQ(result, kTimeoutResult);
  EXPECT_GE(took, 0.5);
  EXPECT_LE(took, 1.5);
}

// What each stand-in fault does to a transfer is shown in curl_transport_test.cc, and how each
// transport outcome and unusable reply becomes a code in base_test.cc; here a few faults go
// through the whole client: a failed token exchange sends no recognition, and the client's
// time-outs reach the transfer.
struct FaultCase {
  std::string name;
  std::string path;  // where the fault strikes: the token request or the recognition
  Json reply;
  Json expected_code;  // null: a successful result
  bool timed;          // ends by the 500 ms read time-out
};

class FaultTest : public ZorvIntegrationTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsInAResultObject) {
  const FaultCase& c = GetParam();
  server_->configure({{"default", {{c.path, c.reply}}}});
  auto ocr = client();
  // Only the cases that end by the time-out get a short one: on a loaded machine the stand-in
  // may be silent for longer than 500 ms before an 8 MiB reply.
  ocr->setSocketTimeoutInMillis(c.timed ? 500 : 10000);

  const auto start = std::chrono::steady_clock::now();
  Json result = ocr->basicGeneral(kImage);
  const double took = secondsSince(start);

  ASSERT_TRUE(result.is_object()) << result.dump();
  if (c.expected_code.is_null()) {
    EXPECT_FALSE(result.contains("error_code")) << result.dump().substr(0, 200);
  } else {
    EXPECT_EQ(result["error_code"], c.expected_code) << result.dump();
  }
  if (c.timed) {
    EXPECT_EQ(result, kTimeoutResult);
    EXPECT_GE(took, 0.5);
    EXPECT_LE(took, 1.5);
  }
  if (c.path == kToken) {
    EXPECT_TRUE(server_->records(kGeneralBasic).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"TokenNeverAnswers", kToken, {{"fault", "hang"}}, "SDK108", true},
                      FaultCase{"TokenReset", kToken, {{"fault", "reset"}}, "SDK101", false},
                      FaultCase{"OcrTrickles",
                                kGeneralBasic,
                                {{"fault", "trickle"}, {"interval_ms", 2000}},
                                "SDK108",
                                true},
                      FaultCase{
                          "OcrLargeReply", kGeneralBasic, {{"fault", "large"}}, nullptr, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorv
