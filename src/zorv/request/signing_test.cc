/*
 * Checks request signing from the outside, through a client, and piece by piece. The client tests
 * use a scripted transport and a fixed clock: the first scripted reply answers the token request,
 * the second answers the API call, and the recorded request at index 1 is the one examined. With
 * the time and the keys fixed, the authorization value can be compared as a literal. The remaining
 * tests call the canonical text, HMAC and encoding functions directly.
 */
#include "request/signing.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "encoding/codec.h"
#include "zorv/ocr.h"
#include "zorv/testing/scripted_transport.h"

namespace zorv {
namespace {

using testing::FixedClock;
using testing::ScriptedTransport;

constexpr std::int64_t kMay1st0830 = 1556699400;  // 2019-05-01T08:30:00Z
// Apart from its scope this equals kTokenTokenReply. In these tests the scope decides whether the
// client signs its requests or leaves the headers alone.
constexpr char kSignedTokenReply[] = R"({"access_token":"tok","expires_in":2592000,"scope":"a b"})";
constexpr char kTokenTokenReply[] =
    R"({"access_token":"tok","expires_in":2592000,"scope":"lumo_all_scope"})";
constexpr char kPath[] = "/rest/2.0/ocr/v1/general_basic";

// Returns names in the map's own order, so comparing the result checks the order of entries as
// well as their presence.
std::vector<std::string> keys(const OrderedMap& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// Signatures below were computed apart from this code (Python hmac/hashlib), by the rules.
struct SigningCase {
  // Also becomes the suffix of the generated test's name, so it must be unique and hold just
  // letters, digits and underscores.
  const char* name;
  // Empty means the client's default address, which the test then spells out itself when it builds
  // the URL.
  std::string base_url;
  std::string query;  // the URL's own query string
  OrderedMap headers;
  std::int64_t now;
  // Expected names in sending order. The client's own two parameters come first, and the URL's
  // pairs follow.
  std::vector<std::string> wire_query;
  // Expected names in sending order: the caller's headers, then the three that signing sets.
  std::vector<std::string> wire_headers;
  std::string host;
  std::string authorization;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of a dump of the struct's bytes.
void PrintTo(const SigningCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SigningCase>& signingCases() {
  // The pairs "a_b=2&a=1" are sent in that order but signed with "a=1" first. In "flag&&x=1=2" the
  // empty item vanishes, "flag" gets an empty value and "x" gets "1=2". The header value " a b "
  // is signed as "a%20b", while "a~b c" in the query is signed as "a%7Eb+c". The last case moves
  // the clock by one second, which changes the date in the prefix and with it both the derived key
  // and the signature.
  static const std::vector<SigningCase> cases = {
      {"worked_example",
       "",
       "",
       {},
       kMay1st0830,
       {"zorvSdk", "zorvVersion"},
       {"Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/host;x-vqe-date/"
       "1b691750c680f2a3672ef5233e26b63f42d3843bfcec56b92b3cb529d73fefb2"},
      {"caller_header_first",
       "",
       "",
       {{"Accept", "text/plain"}},
       kMay1st0830,
       {"zorvSdk", "zorvVersion"},
       {"Accept", "Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/accept;host;x-vqe-date/"
       "c59854b03ef2265183f96b893fd59e3a4951a285f062a7f160110f8d229752a1"},
      {"url_pairs_sorted_by_character_code",
       "",
       "a_b=2&a=1",
       {},
       kMay1st0830,
       {"zorvSdk", "zorvVersion", "a_b", "a"},
       {"Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/host;x-vqe-date/"
       "71324e3d8a50e224b794d1b68ccba03b52066bfecc4f3266e18e9507d8eddbd8"},
      {"tilde_and_spaces",
       "",
       "q=a~b c",
       {{"X-Note", " a b "}},
       kMay1st0830,
       {"zorvSdk", "zorvVersion", "q"},
       {"X-Note", "Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/x-note;host;x-vqe-date/"
       "e2495f442074a018c6a19baa2d3d21c474163dd58544ccdce73f7a0b28eae8cc"},
      {"item_without_equals_and_with_two",
       "",
       "flag&&x=1=2",
       {},
       kMay1st0830,
       {"zorvSdk", "zorvVersion", "flag", "x"},
       {"Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/host;x-vqe-date/"
       "2ede93ed977bea996b4bc8395057e39688e948f51e8588b6732cc261e7d1f594"},
      {"host_lower_case_without_port",
       "https://SVC.Example:8443",
       "",
       {},
       kMay1st0830,
       {"zorvSdk", "zorvVersion"},
       {"Host", "x-vqe-date", "authorization"},
       "svc.example",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:00Z/1800/host;x-vqe-date/"
       "3f7272f29b9b39421e3a06c54688e15e8ad78fc88b27148bc9bc69d27a5de809"},
      {"one_second_later",
       "",
       "",
       {},
       kMay1st0830 + 1,
       {"zorvSdk", "zorvVersion"},
       {"Host", "x-vqe-date", "authorization"},
       "aip.kestocloud.com",
       "vqe-auth-v1/ak-test/2019-05-01T08:30:01Z/1800/host;x-vqe-date/"
       "08f8381b48ddffe037b137d41a99e0ed052c88bc9a274d56f0f9dd4ae7d2d8db"},
  };
  return cases;
}

class SignedRequest : public ::testing::TestWithParam<SigningCase> {};

TEST_P(SignedRequest, SendsTheIndependentlyComputedSignature) {
  const SigningCase& c = GetParam();
  auto transport = std::make_shared<ScriptedTransport>();
  // Replies are queued in the order of the calls: the token request takes this one, and the post
  // takes the next.
  transport->reply(kSignedTokenReply);
  transport->reply(R"({"words_result":[]})");
  ZorvOcr client("app", "ak-test", "sk-test",
                 {c.base_url, "", transport, std::make_shared<FixedClock>(c.now)});
  // Must name the same host the client was set up with, since the expected signature covers the
  // Host header.
  const std::string base = c.base_url.empty() ? "https://aip.kestocloud.com" : c.base_url;
  const std::string url = base + kPath + (c.query.empty() ? "" : "?" + c.query);

  client.post(url, {{"image", "aGVsbG8="}}, c.headers);

  // Fatal on purpose: the next line reads index 1, which exists only if both requests were made.
  ASSERT_EQ(transport->requests.size(), 2u);
  const HttpRequest& sent = transport->requests[1];
  EXPECT_EQ(sent.url, base + kPath) << "the query travels in the map only";
  EXPECT_EQ(keys(sent.query), c.wire_query);
  EXPECT_EQ(keys(sent.headers), c.wire_headers);
  EXPECT_EQ(*sent.headers.find("Host"), c.host);
  // The table uses two instants. A case at a third one needs its own text here.
  const std::string date = c.now == kMay1st0830 ? "2019-05-01T08:30:00Z" : "2019-05-01T08:30:01Z";
  EXPECT_EQ(*sent.headers.find("x-vqe-date"), date);
  EXPECT_EQ(*sent.headers.find("authorization"), c.authorization);
}

// The generator replaces GoogleTest's numeric suffixes with the case names, so a failure shows
// which case broke.
INSTANTIATE_TEST_SUITE_P(Vectors, SignedRequest, ::testing::ValuesIn(signingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Signing, CanonicalRequestOfTheWorkedExample) {
  const OrderedMap params{{"zorvSdk", "cpp"}, {"zorvVersion", "2_2_15"}};
  const OrderedMap headers{{"Host", "aip.kestocloud.com"}, {"x-vqe-date", "2019-05-01T08:30:00Z"}};
  // The method is given in lower case to show that it is upper-cased. Colons inside the date
  // become "%3A", while the one after each header name stays as it is.
  EXPECT_EQ(canonicalRequest("post", kPath, params, headers),
            "POST\n/rest/2.0/ocr/v1/general_basic\nzorvSdk=cpp&zorvVersion=2_2_15\n"
            "host:aip.kestocloud.com\nx-vqe-date:2019-05-01T08%3A30%3A00Z");
}

// Clock, keys and path are the same in both rounds and just the image differs, so a signature that
// took in the body would make the two values unequal.
TEST(Signing, BodyPlaysNoPart) {
  std::vector<std::string> authorizations;
  for (const char* image : {"first", "second picture"}) {
    // A new transport for each round keeps the signed call at index 1 and gives the new client its
    // own token reply.
    auto transport = std::make_shared<ScriptedTransport>();
    transport->reply(kSignedTokenReply);
    transport->reply("{}");
    ZorvOcr client("app", "ak-test", "sk-test",
                   {"", "", transport, std::make_shared<FixedClock>(kMay1st0830)});
    client.basicGeneral(image);
    // at() throws if the second request was never made, which fails the test instead of reading
    // past the end.
    authorizations.push_back(*transport->requests.at(1).headers.find("authorization"));
  }
  EXPECT_EQ(authorizations[0], authorizations[1]);
}

TEST(Signing, HmacMatchesAKnownVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// The token branch leaves both maps alone, even for a URL with its own query.
class TokenProbe : public ZorvOcr {
 public:
  using ZorvBase::_getAuthHeaders;
  using ZorvOcr::ZorvOcr;
};

TEST(Signing, TokenAccountLeavesHeadersAndParamsAlone) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->reply(kTokenTokenReply);
  transport->reply("{}");
  TokenProbe client("app", "ak-test", "sk-test",
                    {"", "", transport, std::make_shared<FixedClock>(kMay1st0830)});
  // Has to run before the direct calls to _getAuthHeaders below, which rely on the account kind it
  // establishes.
  client.basicGeneral("x");  // learns the account kind
  ASSERT_TRUE(transport->requests.at(1).headers.empty());

  OrderedMap params{{"access_token", "tok"}};
  const OrderedMap headers{{"Accept", "text/plain"}};
  // Carries its own pair, a=1, which signing would set into the parameters. The check on params
  // below shows that the token branch does not.
  const std::string url = "https://aip.kestocloud.com/p?a=1";
  EXPECT_EQ(client._getAuthHeaders("POST", url, params, headers), headers);
  EXPECT_EQ(params, (OrderedMap{{"access_token", "tok"}}));
  // Without a headers argument the result is an empty map.
  EXPECT_TRUE(client._getAuthHeaders("POST", url, params).empty());
}

// One input with its expected path-style and form-style encodings.
struct EncodingCase {
  std::string text;
  std::string percent;
  std::string form;
};

// In this table the two encodings differ for the space alone: "%20" against "+". A literal plus
// sign therefore has to become "%2B", or a form decoder would read it as a space. The two-byte
// UTF-8 character shows that escaping works on bytes, one escape for each.
TEST(Encoding, KeepsOnlyLettersDigitsAndThreeMarks) {
  const std::vector<EncodingCase> cases = {
      {"AZaz09_.-", "AZaz09_.-", "AZaz09_.-"},
      {"~", "%7E", "%7E"},
      {"a b", "a%20b", "a+b"},
      {"+/=&:", "%2B%2F%3D%26%3A", "%2B%2F%3D%26%3A"},
      {"\xC3\xA9", "%C3%A9", "%C3%A9"},  // é
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncode(c.text), c.percent) << c.text;
    EXPECT_EQ(formEncode(c.text), c.form) << c.text;
  }
  // Passing true keeps the slashes between path segments, while the space and the tilde are still
  // escaped.
  EXPECT_EQ(percentEncode("/rest/2.0/a b~", true), "/rest/2.0/a%20b%7E");
}

}  // namespace
}  // namespace zorv
