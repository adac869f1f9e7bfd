#include "ocr.h"

#include <climits>
#include <cmath>

#include "codec.h"

namespace zorv {
namespace {

constexpr char kGeneralBasic[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kAccurateBasic[] = "/rest/2.0/ocr/v1/accurate_basic";
constexpr char kGeneral[] = "/rest/2.0/ocr/v1/general";
constexpr char kAccurate[] = "/rest/2.0/ocr/v1/accurate";
constexpr char kGeneralEnhanced[] = "/rest/2.0/ocr/v1/general_enhanced";
constexpr char kWebImage[] = "/rest/2.0/ocr/v1/webimage";
constexpr char kIdcard[] = "/rest/2.0/ocr/v1/idcard";
constexpr char kBankcard[] = "/rest/2.0/ocr/v1/bankcard";
constexpr char kDrivingLicense[] = "/rest/2.0/ocr/v1/driving_license";
constexpr char kVehicleLicense[] = "/rest/2.0/ocr/v1/vehicle_license";
constexpr char kLicensePlate[] = "/rest/2.0/ocr/v1/license_plate";
constexpr char kBusinessLicense[] = "/rest/2.0/ocr/v1/business_license";
constexpr char kReceipt[] = "/rest/2.0/ocr/v1/receipt";
constexpr char kTrainTicket[] = "/rest/2.0/ocr/v1/train_ticket";
constexpr char kTaxiReceipt[] = "/rest/2.0/ocr/v1/taxi_receipt";
constexpr char kForm[] = "/rest/2.0/ocr/v1/form";
constexpr char kTableRecognize[] = "/rest/2.0/solution/v1/form_ocr/request";
constexpr char kTableResultGet[] = "/rest/2.0/solution/v1/form_ocr/get_request_result";
constexpr char kVinCode[] = "/rest/2.0/ocr/v1/vin_code";
constexpr char kQuotaInvoice[] = "/rest/2.0/ocr/v1/quota_invoice";
constexpr char kHouseholdRegister[] = "/rest/2.0/ocr/v1/household_register";
constexpr char kHKMacauExitentrypermit[] = "/rest/2.0/ocr/v1/HK_Macau_exitentrypermit";
constexpr char kTaiwanExitentrypermit[] = "/rest/2.0/ocr/v1/taiwan_exitentrypermit";
constexpr char kBirthCertificate[] = "/rest/2.0/ocr/v1/birth_certificate";
constexpr char kVehicleInvoice[] = "/rest/2.0/ocr/v1/vehicle_invoice";
constexpr char kVehicleCertificate[] = "/rest/2.0/ocr/v1/vehicle_certificate";
constexpr char kInvoice[] = "/rest/2.0/ocr/v1/invoice";
constexpr char kAirTicket[] = "/rest/2.0/ocr/v1/air_ticket";
constexpr char kInsuranceDocuments[] = "/rest/2.0/ocr/v1/insurance_documents";
constexpr char kVatInvoice[] = "/rest/2.0/ocr/v1/vat_invoice";
constexpr char kQrcode[] = "/rest/2.0/ocr/v1/qrcode";
constexpr char kNumbers[] = "/rest/2.0/ocr/v1/numbers";
constexpr char kLottery[] = "/rest/2.0/ocr/v1/lottery";
constexpr char kPassport[] = "/rest/2.0/ocr/v1/passport";
constexpr char kBusinessCard[] = "/rest/2.0/ocr/v1/business_card";
constexpr char kHandwriting[] = "/rest/2.0/ocr/v1/handwriting";
constexpr char kCustom[] = "/rest/2.0/solution/v1/tezra/recognise";

// Number of result queries that a time budget in milliseconds buys.
long long pollBudget(double timeout) {
  const double n = std::ceil(timeout / 1000.0);
  if (!(n > 0)) return 0;  // zero, negative or NaN
  return n >= static_cast<double>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(n);
}

// `request_id` of the submit reply's first result, as text; nullopt when there is none.
std::optional<std::string> requestId(const Json& submit) {
  if (!submit.is_object()) return std::nullopt;
  const auto result = submit.find("result");
  if (result == submit.end() || !result->is_array() || result->empty()) return std::nullopt;
  const Json& first = (*result)[0];
  if (!first.is_object()) return std::nullopt;
  const auto id = first.find("request_id");
  if (id == first.end()) return std::nullopt;
  if (id->is_string() && !id->get_ref<const std::string&>().empty()) return id->get<std::string>();
  if (id->is_number_integer()) return id->dump();
  return std::nullopt;
}

// `ret_code` of a result query reply as an integer: a number truncated toward zero, a text
// read as a decimal integer. nullopt when the reply holds no such value.
std::optional<long long> retCode(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto result = reply.find("result");
  if (result == reply.end() || !result->is_object()) return std::nullopt;
  const auto code = result->find("ret_code");
  if (code == result->end()) return std::nullopt;
  if (code->is_number_unsigned()) {
    const auto u = code->get<unsigned long long>();
    return u > static_cast<unsigned long long>(LLONG_MAX) ? std::nullopt
                                                          : std::optional<long long>(u);
  }
  if (code->is_number_integer()) return code->get<long long>();
  if (code->is_number_float()) {
    const double d = std::trunc(code->get<double>());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (!code->is_string()) return std::nullopt;
  const auto& text = code->get_ref<const std::string&>();
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return std::nullopt;
  const auto end = text.find_last_not_of(" \t\n\r\f\v") + 1;
  std::size_t i = begin;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i == end) return std::nullopt;
  long long n = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (n > (LLONG_MAX - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

bool isFailure(const Json& reply) { return reply.is_object() && reply.contains("error_code"); }

}  // namespace

Json ZorvOcr::_call(const char* path, const char* subject, std::string value,
                    const Options& options, const OrderedMap& own) {
  OrderedMap body;
  body.set(subject, std::move(value));
  for (const auto& [name, field] : own) body.set(name, field);
  if (options) {
    for (const auto& [name, option] : *options) body.set(name, option);
  }
  return _request(_url(path), std::move(body));
}

Json ZorvOcr::_imageCall(const char* path, const std::string& image, const Options& options,
                         const OrderedMap& own) {
  return _call(path, "image", base64Encode(image), options, own);
}

Json ZorvOcr::_urlCall(const char* path, const std::string& url, const Options& options) {
  return _call(path, "url", url, options);
}

Json ZorvOcr::basicGeneral(const std::string& image, const Options& options) {
  return _imageCall(kGeneralBasic, image, options);
}
Json ZorvOcr::basicGeneralUrl(const std::string& url, const Options& options) {
  return _urlCall(kGeneralBasic, url, options);
}
Json ZorvOcr::basicAccurate(const std::string& image, const Options& options) {
  return _imageCall(kAccurateBasic, image, options);
}
Json ZorvOcr::general(const std::string& image, const Options& options) {
  return _imageCall(kGeneral, image, options);
}
Json ZorvOcr::generalUrl(const std::string& url, const Options& options) {
  return _urlCall(kGeneral, url, options);
}
Json ZorvOcr::accurate(const std::string& image, const Options& options) {
  return _imageCall(kAccurate, image, options);
}
Json ZorvOcr::enhancedGeneral(const std::string& image, const Options& options) {
  return _imageCall(kGeneralEnhanced, image, options);
}
Json ZorvOcr::enhancedGeneralUrl(const std::string& url, const Options& options) {
  return _urlCall(kGeneralEnhanced, url, options);
}
Json ZorvOcr::webImage(const std::string& image, const Options& options) {
  return _imageCall(kWebImage, image, options);
}
Json ZorvOcr::webImageUrl(const std::string& url, const Options& options) {
  return _urlCall(kWebImage, url, options);
}
Json ZorvOcr::idcard(const std::string& image, const std::string& id_card_side,
                     const Options& options) {
  return _imageCall(kIdcard, image, options, {{"id_card_side", id_card_side}});
}
Json ZorvOcr::bankcard(const std::string& image, const Options& options) {
  return _imageCall(kBankcard, image, options);
}
Json ZorvOcr::drivingLicense(const std::string& image, const Options& options) {
  return _imageCall(kDrivingLicense, image, options);
}
Json ZorvOcr::vehicleLicense(const std::string& image, const Options& options) {
  return _imageCall(kVehicleLicense, image, options);
}
Json ZorvOcr::licensePlate(const std::string& image, const Options& options) {
  return _imageCall(kLicensePlate, image, options);
}
Json ZorvOcr::businessLicense(const std::string& image, const Options& options) {
  return _imageCall(kBusinessLicense, image, options);
}
Json ZorvOcr::receipt(const std::string& image, const Options& options) {
  return _imageCall(kReceipt, image, options);
}
Json ZorvOcr::trainTicket(const std::string& image, const Options& options) {
  return _imageCall(kTrainTicket, image, options);
}
Json ZorvOcr::taxiReceipt(const std::string& image, const Options& options) {
  return _imageCall(kTaxiReceipt, image, options);
}
Json ZorvOcr::form(const std::string& image, const Options& options) {
  return _imageCall(kForm, image, options);
}
Json ZorvOcr::tableRecognitionAsync(const std::string& image, const Options& options) {
  return _imageCall(kTableRecognize, image, options);
}
Json ZorvOcr::getTableRecognitionResult(const std::string& request_id, const Options& options) {
  return _call(kTableResultGet, "request_id", request_id, options);
}
Json ZorvOcr::vinCode(const std::string& image, const Options& options) {
  return _imageCall(kVinCode, image, options);
}
Json ZorvOcr::quotaInvoice(const std::string& image, const Options& options) {
  return _imageCall(kQuotaInvoice, image, options);
}
Json ZorvOcr::householdRegister(const std::string& image, const Options& options) {
  return _imageCall(kHouseholdRegister, image, options);
}
Json ZorvOcr::HKMacauExitentrypermit(const std::string& image, const Options& options) {
  return _imageCall(kHKMacauExitentrypermit, image, options);
}
Json ZorvOcr::taiwanExitentrypermit(const std::string& image, const Options& options) {
  return _imageCall(kTaiwanExitentrypermit, image, options);
}
Json ZorvOcr::birthCertificate(const std::string& image, const Options& options) {
  return _imageCall(kBirthCertificate, image, options);
}
Json ZorvOcr::vehicleInvoice(const std::string& image, const Options& options) {
  return _imageCall(kVehicleInvoice, image, options);
}
Json ZorvOcr::vehicleCertificate(const std::string& image, const Options& options) {
  return _imageCall(kVehicleCertificate, image, options);
}
Json ZorvOcr::invoice(const std::string& image, const Options& options) {
  return _imageCall(kInvoice, image, options);
}
Json ZorvOcr::airTicket(const std::string& image, const Options& options) {
  return _imageCall(kAirTicket, image, options);
}
Json ZorvOcr::insuranceDocuments(const std::string& image, const Options& options) {
  return _imageCall(kInsuranceDocuments, image, options);
}
Json ZorvOcr::vatInvoice(const std::string& image, const Options& options) {
  return _imageCall(kVatInvoice, image, options);
}
Json ZorvOcr::qrcode(const std::string& image, const Options& options) {
  return _imageCall(kQrcode, image, options);
}
Json ZorvOcr::numbers(const std::string& image, const Options& options) {
  return _imageCall(kNumbers, image, options);
}
Json ZorvOcr::lottery(const std::string& image, const Options& options) {
  return _imageCall(kLottery, image, options);
}
Json ZorvOcr::passport(const std::string& image, const Options& options) {
  return _imageCall(kPassport, image, options);
}
Json ZorvOcr::businessCard(const std::string& image, const Options& options) {
  return _imageCall(kBusinessCard, image, options);
}
Json ZorvOcr::handwriting(const std::string& image, const Options& options) {
  return _imageCall(kHandwriting, image, options);
}
Json ZorvOcr::custom(const std::string& image, const Options& options) {
  return _imageCall(kCustom, image, options);
}

Json ZorvOcr::tableRecognition(const std::string& image, const Options& options, double timeout) {
  Json reply = tableRecognitionAsync(image);
  if (isFailure(reply)) return reply;
  const long long budget = pollBudget(timeout);
  if (budget == 0) return reply;

  const auto id = requestId(reply);
  if (!id) {
    Json failure = Json::object();
    failure["error_code"] = "SDK111";
    failure["error_msg"] = "the table submit reply holds no request_id";
    return failure;
  }
  for (long long query = 0; query < budget; ++query) {
    reply = getTableRecognitionResult(*id, options);
    // A failed query has no state to wait for: polling on would only repeat it.
    if (isFailure(reply) || retCode(reply) == 3) return reply;
    _sleep(1);
  }
  return reply;
}

}  // namespace zorv
