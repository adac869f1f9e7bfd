#include "zorv/ocr.h"

#include <climits>
#include <cmath>
#include <string_view>

#include "common/text.h"
#include "encoding/codec.h"
#include "encoding/reply.h"
#include "encoding/text.h"

namespace zorv {
namespace {

// The endpoints' paths, one constant per call that has an endpoint of its own, named after it.
namespace endpoint {
#define ZORV_CALL(method, path, fields) constexpr char method[] = path;
#define ZORV_TWIN(method, twin, fields)
#include "zorv/catalogue.def"
#undef ZORV_CALL
#undef ZORV_TWIN
}  // namespace endpoint

// A field's value on the wire: image bytes as Base64 text, every other field as given.
std::string wireValue(const char* field, const std::string& value) {
  return std::string_view(field) == "image" ? base64Encode(value) : value;
}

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
  std::string_view text = common::trim(code->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  const auto n = parseDigits(text);
  if (!n) return std::nullopt;
  return negative ? -*n : *n;
}

bool isFailure(const Json& reply) { return reply.is_object() && reply.contains("error_code"); }

}  // namespace

Json ZorvOcr::_post(const char* path, OrderedMap body, const Options& options) {
  if (options) {
    for (const auto& [name, option] : *options) body.set(name, option);
  }
  return _request(_url(path), std::move(body));
}

#define ZORV_PARAM_(field) const std::string &field,
#define ZORV_FIELD_(field) body.set(#field, wireValue(#field, field));
#define ZORV_DEFINE_(method, path, fields)                                            \
  Json ZorvOcr::method(ZORV_EACH_FIELD(ZORV_PARAM_, fields) const Options& options) { \
    OrderedMap body;                                                                  \
    ZORV_EACH_FIELD(ZORV_FIELD_, fields)                                              \
    return _post(path, std::move(body), options);                                     \
  }
#define ZORV_CALL(method, path, fields) ZORV_DEFINE_(method, endpoint::method, fields)
#define ZORV_TWIN(method, twin, fields) ZORV_DEFINE_(method, endpoint::twin, fields)
#include "zorv/catalogue.def"
#undef ZORV_CALL
#undef ZORV_TWIN
#undef ZORV_DEFINE_
#undef ZORV_FIELD_
#undef ZORV_PARAM_

Json ZorvOcr::tableRecognition(const std::string& image, const Options& options, double timeout) {
  Json reply = tableRecognitionAsync(image);
  if (isFailure(reply)) return reply;
  const long long budget = pollBudget(timeout);
  if (budget == 0) return reply;

  const auto id = requestId(reply);
  if (!id) {
    return failureResult("SDK111", "the table submit reply holds no request_id");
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
