/*
 * Declares the recognition calls of the service client on top of the request pipeline inherited
 * from ZorvBase. A call builds a form body from its arguments and options, posts it and returns
 * the reply as Json; a failure is returned too, as an object with "error_code", so callers look
 * for that key instead of catching exceptions. tableRecognition combines two of the calls: it
 * submits through tableRecognitionAsync, takes the request_id from the reply and repeats
 * getTableRecognitionResult until the table is finished, a query fails or the time budget is
 * spent. The class adds no data of its own, so credentials, token and time-outs are the base's.
 */
#pragma once

#include <optional>
#include <string>

#include "base.h"

namespace zorv {

// The service's recognition calls. Images are byte strings (whole image files); options are
// form fields merged last into the request body, and the caller's map is never changed.
class ZorvOcr : public ZorvBase {
 public:
  using Options = std::optional<OrderedMap>;
  using ZorvBase::ZorvBase;

  // Takes the raw bytes of the image, which go out as Base64 text ("abc" is sent as "YWJj"); bytes
  // that are already Base64 would be encoded twice. An option named "image" replaces that text and
  // is sent as given.
  Json basicGeneral(const std::string& image, const Options& options = std::nullopt);
  Json basicGeneralUrl(const std::string& url, const Options& options = std::nullopt);
  Json basicAccurate(const std::string& image, const Options& options = std::nullopt);
  Json general(const std::string& image, const Options& options = std::nullopt);
  Json generalUrl(const std::string& url, const Options& options = std::nullopt);
  Json accurate(const std::string& image, const Options& options = std::nullopt);
  Json enhancedGeneral(const std::string& image, const Options& options = std::nullopt);
  Json enhancedGeneralUrl(const std::string& url, const Options& options = std::nullopt);
  Json webImage(const std::string& image, const Options& options = std::nullopt);
  Json webImageUrl(const std::string& url, const Options& options = std::nullopt);
  // The side is an argument of its own and goes out as the field id_card_side behind the image. An
  // option of that name wins but keeps the position: "front" with the option "back" sends image,
  // then id_card_side=back.
  Json idcard(const std::string& image, const std::string& id_card_side,
              const Options& options = std::nullopt);
  Json bankcard(const std::string& image, const Options& options = std::nullopt);
  Json drivingLicense(const std::string& image, const Options& options = std::nullopt);
  Json vehicleLicense(const std::string& image, const Options& options = std::nullopt);
  Json licensePlate(const std::string& image, const Options& options = std::nullopt);
  Json businessLicense(const std::string& image, const Options& options = std::nullopt);
  Json receipt(const std::string& image, const Options& options = std::nullopt);
  Json trainTicket(const std::string& image, const Options& options = std::nullopt);
  Json taxiReceipt(const std::string& image, const Options& options = std::nullopt);
  Json form(const std::string& image, const Options& options = std::nullopt);
  Json tableRecognitionAsync(const std::string& image, const Options& options = std::nullopt);
  // Asks once for the state of a submitted table. The id is the request_id in the first entry of
  // the submit reply's "result"; a ret_code of 3 in this reply's "result" is what tableRecognition
  // takes as finished. There the options go with these queries and not with the submit.
  Json getTableRecognitionResult(const std::string& request_id,
                                 const Options& options = std::nullopt);
  Json vinCode(const std::string& image, const Options& options = std::nullopt);
  Json quotaInvoice(const std::string& image, const Options& options = std::nullopt);
  Json householdRegister(const std::string& image, const Options& options = std::nullopt);
  Json HKMacauExitentrypermit(const std::string& image, const Options& options = std::nullopt);
  Json taiwanExitentrypermit(const std::string& image, const Options& options = std::nullopt);
  Json birthCertificate(const std::string& image, const Options& options = std::nullopt);
  Json vehicleInvoice(const std::string& image, const Options& options = std::nullopt);
  Json vehicleCertificate(const std::string& image, const Options& options = std::nullopt);
  Json invoice(const std::string& image, const Options& options = std::nullopt);
  Json airTicket(const std::string& image, const Options& options = std::nullopt);
  Json insuranceDocuments(const std::string& image, const Options& options = std::nullopt);
  Json vatInvoice(const std::string& image, const Options& options = std::nullopt);
  Json qrcode(const std::string& image, const Options& options = std::nullopt);
  Json numbers(const std::string& image, const Options& options = std::nullopt);
  Json lottery(const std::string& image, const Options& options = std::nullopt);
  Json passport(const std::string& image, const Options& options = std::nullopt);
  Json businessCard(const std::string& image, const Options& options = std::nullopt);
  Json handwriting(const std::string& image, const Options& options = std::nullopt);
  Json custom(const std::string& image, const Options& options = std::nullopt);
  // Submits the image, then queries at most ceil(timeout / 1000) times, a second apart.
  Json tableRecognition(const std::string& image, const Options& options = std::nullopt,
                        double timeout = 10000);

 private:
  // The request body rule: the subject field, the call's own fields, then the options, each
  // option replacing a field of its name in place.
  Json _call(const char* path, const char* subject, std::string value, const Options& options,
             const OrderedMap& own = {});
  // The subject here is the image; `own` holds fields such as a card side, which an option can
  // still replace.
  Json _imageCall(const char* path, const std::string& image, const Options& options,
                  const OrderedMap& own = {});
  Json _urlCall(const char* path, const std::string& url, const Options& options);
};

}  // namespace zorv
