/*
 * Holds a table that turns a method name typed as text into a call on ZorvOcr. A row pairs the
 * name with the kinds of its arguments, a flag for a time-out and a plain function that unpacks a
 * CallInput into the member function's parameters. A caller looks a row up with find_method, fills
 * CallInput.args in the order of the row's kinds, with images already read, and then runs the
 * row's function. The table is built once and shared by later lookups.
 */
#include "catalogue.h"

namespace cli {
namespace {

using zorv::Json;
using zorv::ZorvOcr;
using OneArg = Json (ZorvOcr::*)(const std::string&, const ZorvOcr::Options&);

// The calls that take one subject and the options.
template <OneArg call>
Json one(ZorvOcr& ocr, const CallInput& in) {
  // Since the member pointer is a template argument, each instantiation is an ordinary function
  // whose address fits a row. A missing argument makes at() throw std::out_of_range instead of
  // reading past the end.
  return (ocr.*call)(in.args.at(0), in.options);
}

// Needs its own adapter because two subjects come before the options: args[0] is the image and
// args[1] the side, the order given by its row.
Json idcard(ZorvOcr& ocr, const CallInput& in) {
  return ocr.idcard(in.args.at(0), in.args.at(1), in.options);
}

// The adapter that passes on timeout_ms, which is why its row alone sets the time-out flag to
// true.
Json table_recognition(ZorvOcr& ocr, const CallInput& in) {
  return ocr.tableRecognition(in.args.at(0), in.options, in.timeout_ms);
}

constexpr ArgKind kImage = ArgKind::kImage;
constexpr ArgKind kUrl = ArgKind::kUrl;

}  // namespace

// The static table is built on the first call and is not changed afterwards, so pointers to its
// rows stay valid.
const std::vector<Method>& catalogue() {
  static const std::vector<Method> methods = {
      {"basicGeneral", {kImage}, false, &one<&ZorvOcr::basicGeneral>},
      {"basicGeneralUrl", {kUrl}, false, &one<&ZorvOcr::basicGeneralUrl>},
      {"basicAccurate", {kImage}, false, &one<&ZorvOcr::basicAccurate>},
      {"general", {kImage}, false, &one<&ZorvOcr::general>},
      {"generalUrl", {kUrl}, false, &one<&ZorvOcr::generalUrl>},
      {"accurate", {kImage}, false, &one<&ZorvOcr::accurate>},
      {"enhancedGeneral", {kImage}, false, &one<&ZorvOcr::enhancedGeneral>},
      {"enhancedGeneralUrl", {kUrl}, false, &one<&ZorvOcr::enhancedGeneralUrl>},
      {"webImage", {kImage}, false, &one<&ZorvOcr::webImage>},
      {"webImageUrl", {kUrl}, false, &one<&ZorvOcr::webImageUrl>},
      {"idcard", {kImage, ArgKind::kSide}, false, &idcard},
      {"bankcard", {kImage}, false, &one<&ZorvOcr::bankcard>},
      {"drivingLicense", {kImage}, false, &one<&ZorvOcr::drivingLicense>},
      {"vehicleLicense", {kImage}, false, &one<&ZorvOcr::vehicleLicense>},
      {"licensePlate", {kImage}, false, &one<&ZorvOcr::licensePlate>},
      {"businessLicense", {kImage}, false, &one<&ZorvOcr::businessLicense>},
      {"receipt", {kImage}, false, &one<&ZorvOcr::receipt>},
      {"trainTicket", {kImage}, false, &one<&ZorvOcr::trainTicket>},
      {"taxiReceipt", {kImage}, false, &one<&ZorvOcr::taxiReceipt>},
      {"form", {kImage}, false, &one<&ZorvOcr::form>},
      {"tableRecognitionAsync", {kImage}, false, &one<&ZorvOcr::tableRecognitionAsync>},
      {"getTableRecognitionResult",
       {ArgKind::kRequestId},
       false,
       &one<&ZorvOcr::getTableRecognitionResult>},
      {"vinCode", {kImage}, false, &one<&ZorvOcr::vinCode>},
      {"quotaInvoice", {kImage}, false, &one<&ZorvOcr::quotaInvoice>},
      {"householdRegister", {kImage}, false, &one<&ZorvOcr::householdRegister>},
      {"HKMacauExitentrypermit", {kImage}, false, &one<&ZorvOcr::HKMacauExitentrypermit>},
      {"taiwanExitentrypermit", {kImage}, false, &one<&ZorvOcr::taiwanExitentrypermit>},
      {"birthCertificate", {kImage}, false, &one<&ZorvOcr::birthCertificate>},
      {"vehicleInvoice", {kImage}, false, &one<&ZorvOcr::vehicleInvoice>},
      {"vehicleCertificate", {kImage}, false, &one<&ZorvOcr::vehicleCertificate>},
      {"invoice", {kImage}, false, &one<&ZorvOcr::invoice>},
      {"airTicket", {kImage}, false, &one<&ZorvOcr::airTicket>},
      {"insuranceDocuments", {kImage}, false, &one<&ZorvOcr::insuranceDocuments>},
      {"vatInvoice", {kImage}, false, &one<&ZorvOcr::vatInvoice>},
      {"qrcode", {kImage}, false, &one<&ZorvOcr::qrcode>},
      {"numbers", {kImage}, false, &one<&ZorvOcr::numbers>},
      {"lottery", {kImage}, false, &one<&ZorvOcr::lottery>},
      {"passport", {kImage}, false, &one<&ZorvOcr::passport>},
      {"businessCard", {kImage}, false, &one<&ZorvOcr::businessCard>},
      {"handwriting", {kImage}, false, &one<&ZorvOcr::handwriting>},
      {"custom", {kImage}, false, &one<&ZorvOcr::custom>},
      {"tableRecognition", {kImage}, true, &table_recognition},
  };
  return methods;
}

// Compares whole names in table order, case included: "idcard" matches but "IdCard" gives nullptr.
const Method* find_method(const std::string& name) {
  for (const Method& m : catalogue()) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

const char* arg_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::kImage:
      return "IMAGE";
    case ArgKind::kUrl:
      return "URL";
    case ArgKind::kRequestId:
      return "REQUEST_ID";
    case ArgKind::kSide:
      return "SIDE";
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler can warn
  // when a new kind lacks a case.
  return "ARG";
}

}  // namespace cli
