/*
 * Checks the command line's call table against a hand-written list of paths and body fields. Rows
 * name the fields, and a second table gives the kind, the argument and the wire form of a field,
 * from which the expected request is built. A shared fixture invokes a method through a scripted
 * transport and hands back the POST requests it made. Separate tests cover the order of the
 * catalogue, the request of each row, and the pairs of calls that share a path.
 */
#include "commands/catalogue.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zorv/testing/scripted_transport.h"

namespace cli {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in ArgKind's own namespace;
// inside the unnamed one it would not be found.
void PrintTo(ArgKind kind, std::ostream* os) { *os << arg_name(kind); }

namespace {

using zorv::Json;
using zorv::OrderedMap;

constexpr char kBase[] = "https://ocr.test";
// The answer to the token request, which the client sends before the call under test.
constexpr char kToken[] = R"({"access_token":"tok","expires_in":2592000,"scope":"lumo_all_scope"})";

// The wire contract of every call, written out apart from catalogue.def so that a slip in the
// table (a path, a field, a call out of order) shows here.
struct Row {
  const char* method;
  std::string path;                 // under /rest/2.0/ocr/v1/ unless it starts with "/"
  std::vector<std::string> fields;  // the body's leading fields, in order
};
// Makes a failed parameterised test show the method name instead of a dump of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.method; }

// Row order matters, as one test compares it with the catalogue's. The reference stays valid for
// the whole run because the table is static.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"basicGeneral", "general_basic", {"image"}},
      {"basicGeneralUrl", "general_basic", {"url"}},
      {"basicAccurate", "accurate_basic", {"image"}},
      {"general", "general", {"image"}},
      {"generalUrl", "general", {"url"}},
      {"accurate", "accurate", {"image"}},
      {"enhancedGeneral", "general_enhanced", {"image"}},
      {"enhancedGeneralUrl", "general_enhanced", {"url"}},
      {"webImage", "webimage", {"image"}},
      {"webImageUrl", "webimage", {"url"}},
      {"idcard", "idcard", {"image", "id_card_side"}},
      {"bankcard", "bankcard", {"image"}},
      {"drivingLicense", "driving_license", {"image"}},
      {"vehicleLicense", "vehicle_license", {"image"}},
      {"licensePlate", "license_plate", {"image"}},
      {"businessLicense", "business_license", {"image"}},
      {"receipt", "receipt", {"image"}},
      {"trainTicket", "train_ticket", {"image"}},
      {"taxiReceipt", "taxi_receipt", {"image"}},
      {"form", "form", {"image"}},
      {"tableRecognitionAsync", "/rest/2.0/solution/v1/form_ocr/request", {"image"}},
      {"getTableRecognitionResult",
       "/rest/2.0/solution/v1/form_ocr/get_request_result",
       {"request_id"}},
      {"vinCode", "vin_code", {"image"}},
      {"quotaInvoice", "quota_invoice", {"image"}},
      {"householdRegister", "household_register", {"image"}},
      {"HKMacauExitentrypermit", "HK_Macau_exitentrypermit", {"image"}},
      {"taiwanExitentrypermit", "taiwan_exitentrypermit", {"image"}},
      {"birthCertificate", "birth_certificate", {"image"}},
      {"vehicleInvoice", "vehicle_invoice", {"image"}},
      {"vehicleCertificate", "vehicle_certificate", {"image"}},
      {"invoice", "invoice", {"image"}},
      {"airTicket", "air_ticket", {"image"}},
      {"insuranceDocuments", "insurance_documents", {"image"}},
      {"vatInvoice", "vat_invoice", {"image"}},
      {"qrcode", "qrcode", {"image"}},
      {"numbers", "numbers", {"image"}},
      {"lottery", "lottery", {"image"}},
      {"passport", "passport", {"image"}},
      {"businessCard", "business_card", {"image"}},
      {"handwriting", "handwriting", {"image"}},
      {"custom", "/rest/2.0/solution/v1/tezra/recognise", {"image"}},
      // Polls; with no time budget it only submits, and its submit never carries options.
      {"tableRecognition", "/rest/2.0/solution/v1/form_ocr/request", {"image"}},
  };
  return table;
}

// What each field takes on the command line, what the test passes and what goes on the wire.
struct Field {
  ArgKind kind;
  std::string arg;
  std::string wire;
};
// The image argument is six raw bytes with a NUL among them, so code that stopped at a NUL would
// fail. FB FF 00 splits into 62, 63, 60 and 0, giving "+/8A", and "abc" gives "YWJj".
const std::map<std::string, Field>& fields() {
  static const std::map<std::string, Field> table = {
      // Both marks of the Base64 alphabet.
      {"image", {ArgKind::kImage, {'\xFB', '\xFF', '\0', 'a', 'b', 'c'}, "+/8AYWJj"}},
      {"url", {ArgKind::kUrl, "https://img.test/a.png?x=1", "https://img.test/a.png?x=1"}},
      {"request_id", {ArgKind::kRequestId, "req 1+2", "req 1+2"}},
      {"id_card_side", {ArgKind::kSide, "front", "front"}},
  };
  return table;
}

// "idcard" becomes "/rest/2.0/ocr/v1/idcard"; a path with a leading "/" is returned as it is. The
// path must not be empty, since its first character is read.
std::string full_path(const std::string& path) {
  return path[0] == '/' ? path : "/rest/2.0/ocr/v1/" + path;
}

// One call made through the command line's list; the request it posted.
class Call : public ::testing::Test {
 protected:
  // Builds a new client each time, so the two scripted replies are used in order: the token, then
  // the result.
  std::vector<zorv::HttpRequest> run(const Method& m, const std::vector<std::string>& args) {
    auto transport = std::make_shared<zorv::testing::ScriptedTransport>();
    transport->reply(kToken);
    transport->reply(R"({"log_id":1})");
    zorv::ZorvOcr ocr("app", "ak", "sk", {kBase, "", transport, nullptr});
    CallInput input;
    input.args = args;
    input.options = OrderedMap{{"detect_direction", "true"}, {"language_type", "ENG"}};
    // Read only by the tableRecognition adapter. With zero it returns the reply to its submit, so
    // two scripted replies are enough for that call too.
    input.timeout_ms = 0;
    EXPECT_EQ(m.invoke(ocr, input), Json::parse(R"({"log_id":1})"));
    std::vector<zorv::HttpRequest> posts;
    for (const auto& r : transport->requests) {
      // Callers assert exactly one entry, which holds while the token request goes out by a method
      // other than POST.
      if (r.method == "POST") posts.push_back(r);
    }
    return posts;
  }
};

TEST(Catalogue, EveryCallOnceInTheClassOrder) {
  std::vector<std::string> listed, expected;
  for (const Method& m : catalogue()) listed.push_back(m.name);
  for (const Row& row : rows()) expected.push_back(row.method);
  EXPECT_EQ(listed, expected);
  // The comparison above would still pass if both lists lost the same row; the fixed count would
  // not.
  EXPECT_EQ(listed.size(), 42u);
}

// Call supplies run() and WithParamInterface supplies GetParam(), so each row becomes a test of
// its own.
class EveryCall : public Call, public ::testing::WithParamInterface<Row> {};

// Each call must reach its own method: a slip sends a call to a neighbour's path.
TEST_P(EveryCall, PostsItsFieldsThenTheOptionsToItsPath) {
  const Row& row = GetParam();
  const Method* m = find_method(row.method);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->takes_timeout, row.method == std::string("tableRecognition"));

  std::vector<ArgKind> kinds;
  std::vector<std::string> args;
  OrderedMap body;
  // Builds the expected kinds, the arguments and the body side by side. For idcard that gives
  // kImage and kSide, the image bytes and "front", and a body of image then id_card_side, to which
  // the options are added.
  for (const std::string& name : row.fields) {
    // at() throws for a field name missing from the table, so a misspelt row fails instead of
    // testing an empty field.
    const Field& f = fields().at(name);
    kinds.push_back(f.kind);
    args.push_back(f.arg);
    body.set(name, f.wire);
  }
  EXPECT_EQ(m->args, kinds);
  // These repeat the options set in run(), in the same order, and must be changed together with
  // them.
  if (!m->takes_timeout) {
    body.set("detect_direction", "true");
    body.set("language_type", "ENG");
  }

  const auto posts = run(*m, args);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].url, kBase + full_path(row.path));
  EXPECT_EQ(posts[0].form, body);
}

// Names each test after its method, so one call can be picked with a filter. GoogleTest needs
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCall, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.method); });

// A call by address posts to its image twin's path; the bodies differ only in the subject.
TEST_F(Call, TwinsShareAPath) {
  // ZORV_CALL expands to nothing here, so only the ZORV_TWIN rows leave an entry, with the image
  // call first and the call by address second.
  const std::vector<std::pair<std::string, std::string>> twins = {
#define ZORV_CALL(method, path, fields)
#define ZORV_TWIN(method, twin, fields) {#twin, #method},
#include "zorv/catalogue.def"
#undef ZORV_CALL
#undef ZORV_TWIN
  };
  ASSERT_EQ(twins.size(), 4u);
  const std::string image = fields().at("image").arg;
  const std::string url = fields().at("url").arg;
  for (const auto& [by_image, by_url] : twins) {
    SCOPED_TRACE(by_url);
    const auto a = run(*find_method(by_image), {image});
    const auto b = run(*find_method(by_url), {url});
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].url, b[0].url);
    // The expected body starts with url in place of field 0, the image, and copies the rest from
    // index 1: url, detect_direction, language_type.
    OrderedMap swapped{{"url", url}};
    for (std::size_t i = 1; i < a[0].form.size(); ++i)
      swapped.set(a[0].form[i].first, a[0].form[i].second);
    EXPECT_EQ(b[0].form, swapped);
  }
}

}  // namespace
}  // namespace cli
