/*
 * Carries out calls to the service: gets and caches a token, builds the POST, sends it and turns
 * the reply or a failure into a JSON object. The token reply decides the account kind, and that
 * kind decides whether a call carries the token in its query or is signed in its headers. Hence
 * _auth has to run before the parameters and headers are made. Both the token fetch and the POST
 * pass through _newRequest and _send, which hold the rules for addresses, proxies and error texts.
 * Failures in an exchange come back as results with an SDK code.
 */
#include "zorv/base.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/loopback.h"
#include "common/text.h"
#include "encoding/codec.h"
#include "encoding/reply.h"
#include "encoding/text.h"
#include "request/signing.h"
#include "request/url.h"

namespace zorv {
namespace {

constexpr char kServiceScope[] = "lumo_all_scope";
constexpr char kClientKind[] = "cpp";

// A whole number, or a text of digits; nullopt for anything else or out of range.
std::optional<std::int64_t> wholeNumber(const Json& value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // A larger value would not fit the signed result, so it is refused before the cast.
    if (u > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bound 9.2e18 lies just under 2^63, about 9.223e18, so the cast below stays in range.
    // 100.0 passes and 1.5 does not.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) return parseDigits(value.get_ref<const std::string&>());
  return std::nullopt;
}

// Member `key` of a cached token reply as a whole number, 0 when absent.
std::int64_t cachedNumber(const Json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return 0;
  // A member that is present but not a whole number also counts as 0.
  return wholeNumber(obj.at(key)).value_or(0);
}

// The cached reply is good until 30 s before time + expires_in. A sum past the range of
// std::int64_t lies beyond any clock reading, in the future or in the past.
bool tokenIsFresh(const Json& cached, std::int64_t now) {
  // With time 1700000000 and expires_in 100 the end is 1700000100, so the reply is fresh at
  // 1700000069 and stale at 1700000070. A reply without both members gives end 0 and is stale at
  // any clock reading from 0 up.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t time = cachedNumber(cached, "time");
  const std::int64_t lifetime = cachedNumber(cached, "expires_in");
  // Both range checks come before the addition, because signed overflow is undefined.
  if (lifetime > 0 && time > kMax - lifetime) return true;
  if (lifetime < 0 && time < kMin - lifetime) return false;
  const std::int64_t end = time + lifetime;
  // The first half keeps end - 30 from passing below the smallest value.
  return end >= kMin + 30 && end - 30 > now;
}

// Tells whether a reply carries nothing: null, false, any zero, or an empty text, array or object.
// _proccessResult turns these into an empty object instead of a failure.
bool isEmptyOrFalse(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return !value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.get<double>() == 0.0;
    case Json::value_t::string:
      return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return value.empty();
    default:
      return false;
  }
}

// SDK104 for a body that parseReply refused, naming why; nullopt when it parsed.
std::optional<Json> unusable(const ParsedReply& parsed, const std::string& what) {
  // kNotJson leaves the switch and takes the general message at the end.
  switch (parsed.problem) {
    case ParsedReply::Problem::kNone:
      return std::nullopt;
    case ParsedReply::Problem::kNotUtf8:
      return failureResult("SDK104", what + " is not UTF-8 text");
    case ParsedReply::Problem::kTooDeep:
      return failureResult("SDK104", what + " is nested more than " +
                                         std::to_string(kMaxReplyDepth) + " levels deep");
    case ParsedReply::Problem::kNotJson:
      break;
  }
  return failureResult("SDK104", what + " is not JSON");
}

// The code must be a JSON number: 110 and 110.0 match, the text "110" does not.
bool isRetryCode(const Json& obj) {
  if (!obj.is_object()) return false;
  const auto it = obj.find("error_code");
  return it != obj.end() && it->is_number() && it->get<double>() == 110.0;
}

// Query parameters as they go on the wire. The transport takes the URL without its query, so
// the URL's own pairs travel in the map: signing has already put them into `params`;
// otherwise they go first, decoded, so that the transport's encoding gives them back.
OrderedMap wireQuery(const std::string& url, const OrderedMap& params, bool urlPairsInParams) {
  if (urlPairsInParams) return params;
  const auto items = queryItems(parseUrl(url).query);
  if (items.empty()) return params;
  OrderedMap query;
  // For "?a=1%2B1&b=x+y" the map starts with a = "1+1" and b = "x y", followed by the call's own
  // parameters.
  for (const auto& [name, value] : items) query.set(formDecode(name), formDecode(value));
  for (const auto& [name, value] : params) query.set(name, value);
  return query;
}

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

ZorvBase::ZorvBase(const std::string& appId, const std::string& apiKey,
                   const std::string& secretKey)
    : ZorvBase(appId, apiKey, secretKey, Config{}) {}

// Trims the credentials, since a stray newline from a settings file would change the key that is
// sent or signed with. The token and report addresses are built from _baseUrl, so the class has to
// declare _baseUrl before them: members are initialised in order of declaration, not in the order
// written here.
ZorvBase::ZorvBase(const std::string& appId, const std::string& apiKey,
                   const std::string& secretKey, Config config)
    : _appId(common::trim(appId)),
      _apiKey(common::trim(apiKey)),
      _secretKey(common::trim(secretKey)),
      _client(std::move(config.transport)),
      _connectTimeout(config.connect_timeout.value_or(60.0)),
      _socketTimeout(config.read_timeout.value_or(60.0)),
      _baseUrl(
          withoutTrailingSlashes(config.base_url.empty() ? kProductionBaseUrl : config.base_url)),
      _accessTokenUrl(_baseUrl + "/oauth/2.0/token"),
      _reportUrl(_baseUrl + "/rpc/2.0/feedback/v1/report"),
      _caFile(std::move(config.ca_file)),
      _clock(config.clock ? std::move(config.clock) : systemClock()),
      _cancelled(std::move(config.cancelled)) {
  // A transport handed in through the config is used as it is; the curl one is made just when none
  // was given.
  if (!_client) {
    try {
      _client = makeCurlTransport();
    } catch (const std::exception&) {
      _client = nullptr;  // every call then answers with a transport failure
    }
  }
}

std::string ZorvBase::getVersion() const { return _version; }

// Timeouts are kept in seconds: 1500 ms becomes 1.5. _newRequest copies them, so a change reaches
// requests built afterwards.
void ZorvBase::setConnectionTimeoutInMillis(double ms) { _connectTimeout = ms / 1000.0; }

void ZorvBase::setSocketTimeoutInMillis(double ms) { _socketTimeout = ms / 1000.0; }

// Used for https addresses; _newRequest replaces the map for plain http.
void ZorvBase::setProxies(const OrderedMap& proxies) { _proxies = proxies; }

Json ZorvBase::post(const std::string& url, const OrderedMap& data,
                    const std::optional<OrderedMap>& headers) {
  return _request(url, data, headers);
}

Json ZorvBase::report(const std::string& feedback) {
  return _request(_reportUrl, OrderedMap{{"feedback", feedback}});
}

std::string ZorvBase::_url(const std::string& path) const { return _baseUrl + path; }

void ZorvBase::_sleep(int seconds) { _clock->sleep_for(seconds); }

// Runs one call from validation to result. The steps depend on their order: _auth settles the
// account kind, _proccessRequest adds its parameters before signing, and signing may add to params
// before the query is built from them. A token account gets one further try when the service
// answers with code 110.
Json ZorvBase::_request(const std::string& url, OrderedMap data,
                        const std::optional<OrderedMap>& headers) {
  // Refusing here costs no exchange, not even a token fetch.
  if (auto refused = _validate(url, data)) return *refused;
  try {
    Reply auth = _auth();
    if (auth.failed) return auth.value;

    OrderedMap params = _getParams(auth.value);
    // Changes params in place and returns the form, so params must be complete before the next
    // step signs them.
    OrderedMap body =
        _proccessRequest(url, params, std::move(data), headers.value_or(OrderedMap{}));
    const bool signing = _accountKind != AccountKind::kToken;
    // Takes params by reference: for a signed account the URL's own pairs are in it afterwards,
    // which is why wireQuery is told not to add them again.
    const OrderedMap sendHeaders = _getAuthHeaders("POST", url, params, headers);

    HttpRequest request = _newRequest("POST", url);
    request.query = wireQuery(url, params, signing);
    request.form = std::move(body);  // the image's Base64 text: one copy is enough
    request.headers = sendHeaders;
    std::string reply;
    if (auto failed = _send(request, reply)) return *failed;
    Json obj = _proccessResult(reply);

    // Code 110 is answered with a new token, whatever the age of the cached one. Address, form and
    // headers stay as they were and the query is rebuilt from the new token. A second 110 goes
    // back to the caller, so the retry cannot loop.
    if (_accountKind == AccountKind::kToken && isRetryCode(obj)) {
      auth = _auth(true);
      if (auth.failed) return auth.value;
      request.query = wireQuery(url, _getParams(auth.value), false);
      if (auto failed = _send(request, reply)) return *failed;
      obj = _proccessResult(reply);
    }
    return obj;
  } catch (const std::exception&) {
    // The exception's own text is left out of the result, as it has not been through _scrub.
    return failureResult("SDK103", "the request failed inside the client");
  }
}

// Hook for derived classes: a returned object refuses the call and becomes its result. By default
// nothing is refused.
std::optional<Json> ZorvBase::_validate(const std::string&, const OrderedMap&) {
  return std::nullopt;
}

// Hook that may add query parameters through params and returns the form to post. By default the
// form passes through unchanged.
OrderedMap ZorvBase::_proccessRequest(const std::string&, OrderedMap& params, OrderedMap data,
                                      const OrderedMap&) {
  params.set("zorvSdk", kClientKind);
  params.set("zorvVersion", _version);
  return data;
}

// Judges the body alone. The HTTP status is not consulted, so a JSON object sent with status 502
// is returned like any other.
Json ZorvBase::_proccessResult(const std::string& content) {
  ParsedReply parsed = parseReply(content);
  if (auto why = unusable(parsed, "the service's reply")) return *why;
  Json value = std::move(parsed.value);
  // Has to come before the object check, or null, 0 and [] would be reported as SDK106.
  if (isEmptyOrFalse(value)) return Json::object();
  if (!value.is_object())
    return failureResult("SDK106", "the service's reply is not a JSON object");
  return value;
}

// Returns the cached reply while it is fresh, otherwise fetches a new one; refresh skips the
// cache. Cache and account kind change just at the end, after the checks, so a failed fetch leaves
// the former token and kind in use.
ZorvBase::Reply ZorvBase::_auth(bool refresh) {
  if (!refresh) {
    if (tokenIsFresh(_authObj, _clock->now())) return {_authObj, false};
  }

  HttpRequest request = _newRequest("GET", _accessTokenUrl);
  request.query.set("grant_type", "client_credentials");
  request.query.set("client_id", _apiKey);
  request.query.set("client_secret", _secretKey);
  std::string body;
  if (auto failed = _send(request, body)) return {*failed, true};

  ParsedReply parsed = parseReply(body);
  if (auto why = unusable(parsed, "the token reply")) return {*why, true};
  Json reply = std::move(parsed.value);
  if (!reply.is_object()) {
    return {failureResult("SDK105", "the token reply is not a JSON object"), true};
  }
  // An absent expires_in is accepted. It later counts as 0, so the next call fetches again.
  if (reply.contains("expires_in") && !wholeNumber(reply["expires_in"])) {
    return {failureResult("SDK105", "the token reply's expires_in is not a whole number"), true};
  }
  const bool permitted = _isPermission(reply);
  // A granted scope means that calls will carry the token, so a missing or non-text token is
  // refused now. A signed account needs none.
  if (permitted && !(reply.contains("access_token") && reply["access_token"].is_string())) {
    return {failureResult("SDK105", "the token reply grants the service scope but holds no token"),
            true};
  }

  _accountKind = permitted ? AccountKind::kToken : AccountKind::kSigned;
  // Stamped from the client's own clock, replacing any "time" the service sent, so that
  // tokenIsFresh compares readings of one clock.
  reply["time"] = _clock->now();
  _authObj = std::move(reply);
  return {_authObj, false};
}

// Looks for the scope as a whole item between single spaces. In "alpha lumo_all_scope beta" the
// first item spans 0 to 5 and the second 6 to 20, which matches; "lumo_all_scope_x" does not. Two
// spaces in a row just yield an empty item.
bool ZorvBase::_isPermission(const Json& authObj) const {
  if (!authObj.is_object()) return false;
  const auto it = authObj.find("scope");
  if (it == authObj.end() || !it->is_string()) return false;
  const auto& scope = it->get_ref<const std::string&>();
  std::string::size_type start = 0;
  while (true) {
    const auto end = scope.find(' ', start);
    if (scope.compare(start, end == std::string::npos ? std::string::npos : end - start,
                      kServiceScope) == 0) {
      return true;
    }
    if (end == std::string::npos) return false;
    // After a trailing space start equals the length, which compare still accepts as an empty
    // item.
    start = end + 1;
  }
}

// Gives the token as a parameter for a token account and an empty map for a signed one, whose
// proof travels in the headers.
OrderedMap ZorvBase::_getParams(const Json& authObj) const {
  OrderedMap params;
  if (_accountKind == AccountKind::kToken) {
    const auto it = authObj.is_object() ? authObj.find("access_token") : authObj.end();
    params.set("access_token", it != authObj.end() && it->is_string()
                                   ? it->get_ref<const std::string&>()
                                   : std::string());
  }
  return params;
}

// A token account's headers are the caller's own, unchanged. For a signed account signRequest
// works on params and on a copy of the caller's headers, using the current clock reading.
OrderedMap ZorvBase::_getAuthHeaders(const std::string& method, const std::string& url,
                                     OrderedMap& params, const std::optional<OrderedMap>& headers) {
  OrderedMap result = headers.value_or(OrderedMap{});
  if (_accountKind == AccountKind::kToken) return result;
  signRequest(method, url, params, result, _apiKey, _secretKey, _clock->now());
  return result;
}

// Returns nullopt on success and a failure result otherwise. The body is written just on success,
// so a caller must not read it after a failure. The address checks run before the transport is
// touched.
std::optional<Json> ZorvBase::_send(const HttpRequest& request, std::string& body) {
  if (!_client) return failureResult("SDK103", "no HTTP transport is available");
  const UrlParts url = parseUrl(request.url);
  if (url.address.empty()) {
    return failureResult("SDK103", "the service address is not an http or https URL naming a host");
  }
  // Tokens, the secret key and signatures travel in clear over plain http: only to this machine.
  if (url.scheme == "http" && !common::is_loopback_host(url.host)) {
    return failureResult("SDK103",
                         "the service address is plain http to another machine, which would "
                         "carry the credentials in clear text; use https");
  }
  HttpResponse response = _client->send(request);
  // Adds the transport's own text after removing the credentials from it. The time-out and cancel
  // results use fixed texts instead.
  const auto detail = [&](std::string message) {
    if (!response.error.empty()) message += ": " + _scrub(response.error);
    return message;
  };
  switch (response.outcome) {
    case HttpResponse::Outcome::kOk:
      body = std::move(response.body);
      return std::nullopt;
    case HttpResponse::Outcome::kTimeout:
      return failureResult("SDK108", "connection or read data timeout");
    case HttpResponse::Outcome::kCancelled:
      return failureResult("SDK109", "the request was cancelled");
    case HttpResponse::Outcome::kConnectFailure:
      return failureResult("SDK101", detail("could not connect to the service"));
    case HttpResponse::Outcome::kTlsFailure:
      return failureResult("SDK102", detail("secure connection to the service failed"));
    case HttpResponse::Outcome::kTooLarge:
      return failureResult("SDK107", detail("the service's reply is too large"));
    case HttpResponse::Outcome::kCutShort:
      return failureResult("SDK103", detail("the service's reply was cut short"));
    default:
      return failureResult("SDK103", detail("the request to the service failed"));
  }
}

HttpRequest ZorvBase::_newRequest(const std::string& method, const std::string& url) const {
  const UrlParts parts = parseUrl(url);
  HttpRequest request;
  request.method = method;
  // The address goes without its query; wireQuery puts those pairs into the map.
  request.url = parts.address;
  request.connect_timeout = _connectTimeout;
  request.read_timeout = _socketTimeout;
  // Plain http goes only to this machine, and directly: a proxy, from the map or from the
  // environment, would take the credentials in clear text to wherever it stands, and a
  // loopback address reached through it is the proxy's own, not this machine's.
  request.proxies = parts.scheme == "http" ? OrderedMap{{"http", ""}} : _proxies;
  request.ca_file = _caFile;
  request.cancelled = _cancelled;
  return request;
}

// Blanks the two keys and the cached token in a text meant for the caller. Before the first
// successful fetch there is no token to look for.
std::string ZorvBase::_scrub(std::string text) const {
  std::vector<std::string> secrets{_secretKey, _apiKey};
  const auto token = _authObj.find("access_token");
  if (token != _authObj.end() && token->is_string()) {
    secrets.push_back(token->get<std::string>());
  }
  return redactSecrets(std::move(text), secrets);
}

}  // namespace zorv
