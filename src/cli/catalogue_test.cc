/*
 * Runs the rows of the call table against a scripted transport and checks what would have gone
 * over the wire. An expected row gives the arguments, the path and the full form; the test finds
 * the method by name, invokes it on a new client and compares the second recorded request with the
 * row. The names tried are collected so that the last checks can tell whether a catalogue entry
 * was left out.
 */
#include "catalogue.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scripted_transport.h"

namespace cli {
namespace {

// Scripted as the first reply, since the client asks for an access token before it posts the call
// itself.
constexpr char kToken[] = R"({"access_token":"tok","expires_in":2592000,"scope":"lumo_all_scope"})";

struct Row {
  const char* method;
  std::vector<std::string> args;  // images as bytes
  const char* path;               // under /rest/2.0/ocr/v1/ unless it starts with "/"
  zorv::OrderedMap form;          // with the option "lang=x" merged last
};

// Each row of the table must call its own method: a slip sends a call to a neighbour's path.
TEST(Catalogue, EveryCallPostsToItsPathWithItsFields) {
  const char* url = "https://img.example/a.png";
  // Bytes 0x68 0x69 split into the six-bit groups 26, 6 and 36, which are a, G and k, and one "="
  // pads the group of four.
  const std::string img = "aGk=";  // "hi"
  // Builds the common row for an image call: the raw bytes go in as the argument and their Base64
  // form is expected in the body.
  const auto image = [&](const char* path) {
    return Row{"", {"hi"}, path, {{"image", img}, {"lang", "x"}}};
  };
  const auto by_url = [&](const char* path) {
    return Row{"", {url}, path, {{"url", url}, {"lang", "x"}}};
  };
  const std::vector<std::pair<const char*, Row>> rows = {
      {"basicGeneral", image("general_basic")},
      {"basicGeneralUrl", by_url("general_basic")},
      {"basicAccurate", image("accurate_basic")},
      {"general", image("general")},
      {"generalUrl", by_url("general")},
      {"accurate", image("accurate")},
      {"enhancedGeneral", image("general_enhanced")},
      {"enhancedGeneralUrl", by_url("general_enhanced")},
      {"webImage", image("webimage")},
      {"webImageUrl", by_url("webimage")},
      {"idcard",
       {"", {"hi", "back"}, "idcard", {{"image", img}, {"id_card_side", "back"}, {"lang", "x"}}}},
      {"bankcard", image("bankcard")},
      {"drivingLicense", image("driving_license")},
      {"vehicleLicense", image("vehicle_license")},
      {"licensePlate", image("license_plate")},
      {"businessLicense", image("business_license")},
      {"receipt", image("receipt")},
      {"trainTicket", image("train_ticket")},
      {"taxiReceipt", image("taxi_receipt")},
      {"form", image("form")},
      {"tableRecognitionAsync", image("/rest/2.0/solution/v1/form_ocr/request")},
      {"getTableRecognitionResult",
       {"",
        {"rq-1"},
        "/rest/2.0/solution/v1/form_ocr/get_request_result",
        {{"request_id", "rq-1"}, {"lang", "x"}}}},
      {"vinCode", image("vin_code")},
      {"quotaInvoice", image("quota_invoice")},
      {"householdRegister", image("household_register")},
      {"HKMacauExitentrypermit", image("HK_Macau_exitentrypermit")},
      {"taiwanExitentrypermit", image("taiwan_exitentrypermit")},
      {"birthCertificate", image("birth_certificate")},
      {"vehicleInvoice", image("vehicle_invoice")},
      {"vehicleCertificate", image("vehicle_certificate")},
      {"invoice", image("invoice")},
      {"airTicket", image("air_ticket")},
      {"insuranceDocuments", image("insurance_documents")},
      {"vatInvoice", image("vat_invoice")},
      {"qrcode", image("qrcode")},
      {"numbers", image("numbers")},
      {"lottery", image("lottery")},
      {"passport", image("passport")},
      {"businessCard", image("business_card")},
      {"handwriting", image("handwriting")},
      {"custom", image("/rest/2.0/solution/v1/tezra/recognise")},
  };
  // A set, so a name entered twice in the rows counts once and cannot hide a missing one in the
  // size check at the end.
  std::set<std::string> tested;
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    const Method* m = find_method(name);
    // Must be an ASSERT: it ends the test before the null pointer is used on the next line.
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->args.size(), row.args.size());
    EXPECT_FALSE(m->takes_timeout);

    // A new transport and client for each row, so no token or recorded request carries over and
    // the indexes below hold.
    auto transport = std::make_shared<zorv::testing::ScriptedTransport>();
    transport->reply(kToken);
    transport->reply(R"({"log_id":1})");
    zorv::ZorvOcr ocr("app", "key", "secret",
                      {"https://ocr.test", "", transport, nullptr, nullptr});
    CallInput input;
    input.args = row.args;
    input.options = zorv::OrderedMap{{"lang", "x"}};
    EXPECT_EQ(m->invoke(ocr, input), zorv::Json::parse(R"({"log_id":1})"));

    // Request 0 fetches the token and request 1 is the call. The size is asserted first because
    // requests[1] is read below.
    ASSERT_EQ(transport->requests.size(), 2u);
    // "general_basic" becomes "/rest/2.0/ocr/v1/general_basic", while a path that starts with "/"
    // is kept whole.
    const std::string path =
        row.path[0] == '/' ? row.path : std::string("/rest/2.0/ocr/v1/") + row.path;
    EXPECT_EQ(transport->requests[1].url, "https://ocr.test" + path);
    EXPECT_EQ(transport->requests[1].form, row.form);
    tested.insert(name);
  }
  // tableRecognition, the one call that polls, is run against the stand-in by the tool's tests.
  EXPECT_EQ(tested.size() + 1, catalogue().size());
  // This method has no row above, which accounts for the 1 added to the count; here only its
  // presence and its flag are checked.
  EXPECT_NE(find_method("tableRecognition"), nullptr);
  EXPECT_TRUE(find_method("tableRecognition")->takes_timeout);
}

}  // namespace
}  // namespace cli
