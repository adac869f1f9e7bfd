#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zorv/clock.h"
#include "zorv/http_transport.h"
#include "zorv/ordered_map.h"

namespace zorv {

using Json = nlohmann::ordered_json;

// Production service address. Callers may point a client elsewhere through Config.
inline constexpr const char kProductionBaseUrl[] = "https://aip.kestocloud.com";

// Core of the service client: credentials, time-outs, proxies, the token cache and the one
// request pipeline that every call runs through. Failures come back as result objects
// carrying "error_code"; nothing is thrown across this class's surface.
class ZorvBase {
 public:
  struct Config {
    std::string base_url;  // empty: kProductionBaseUrl
    std::string ca_file;   // PEM bundle trusted besides the system store; empty: system only
    std::shared_ptr<HttpTransport> transport;  // null: libcurl
    std::shared_ptr<Clock> clock;              // null: the system clock
    // Seconds; nullopt: 60. The setters change them.
    std::optional<double> connect_timeout = std::nullopt;
    std::optional<double> read_timeout = std::nullopt;
    // Polled during every exchange; once it returns true the exchange in flight is abandoned and
    // the call answers with error_code "SDK109". Empty: never.
    std::function<bool()> cancelled = nullptr;
  };

  // Without a Config: the production service over libcurl. (Not a default argument: a default
  // member initializer of Config must not be needed before this class is complete.)
  ZorvBase(const std::string& appId, const std::string& apiKey, const std::string& secretKey);
  ZorvBase(const std::string& appId, const std::string& apiKey, const std::string& secretKey,
           Config config);
  virtual ~ZorvBase() = default;

  std::string getVersion() const;
  void setConnectionTimeoutInMillis(double ms);
  void setSocketTimeoutInMillis(double ms);
  void setProxies(const OrderedMap& proxies);

  Json post(const std::string& url, const OrderedMap& data,
            const std::optional<OrderedMap>& headers = std::nullopt);
  Json report(const std::string& feedback);

 protected:
  // The service base address followed by `path`.
  std::string _url(const std::string& path) const;
  // Pauses between table-result queries; goes through the clock.
  void _sleep(int seconds);

  // `data` is taken by value: it holds the image's Base64 text, which callers hand over.
  Json _request(const std::string& url, OrderedMap data,
                const std::optional<OrderedMap>& headers = std::nullopt);
  // std::nullopt accepts the request (the "true" answer); a value is returned unsent.
  virtual std::optional<Json> _validate(const std::string& url, const OrderedMap& data);
  OrderedMap _proccessRequest(const std::string& url, OrderedMap& params, OrderedMap data,
                              const OrderedMap& headers);
  Json _proccessResult(const std::string& content);
  // The answer of a step that talks to the service: its value, or (failed) the failure result
  // object that ends the call.
  struct Reply {
    Json value;
    bool failed = false;
  };
  // On failure the token cache and the account kind keep what they held.
  Reply _auth(bool refresh = false);
  bool _isPermission(const Json& authObj) const;
  OrderedMap _getParams(const Json& authObj) const;
  OrderedMap _getAuthHeaders(const std::string& method, const std::string& url, OrderedMap& params,
                             const std::optional<OrderedMap>& headers = std::nullopt);

 private:
  // Runs one exchange; a failure result object when no reply came, else nullopt and `body`.
  std::optional<Json> _send(const HttpRequest& request, std::string& body);
  HttpRequest _newRequest(const std::string& method, const std::string& url) const;
  // Keeps secrets out of a text that ends up in a result object.
  std::string _scrub(std::string text) const;

  // Decided by every token reply: a token account's requests carry the token, every other
  // account's are signed. Until the first reply the kind is undetermined, and counts as signed.
  enum class AccountKind { kUndetermined, kToken, kSigned };

  std::string _appId;
  std::string _apiKey;
  std::string _secretKey;
  Json _authObj = Json::object();
  AccountKind _accountKind = AccountKind::kUndetermined;
  std::shared_ptr<HttpTransport> _client;
  double _connectTimeout = 60.0;
  double _socketTimeout = 60.0;
  OrderedMap _proxies;
  std::string _version = "2_2_15";

  std::string _baseUrl;
  std::string _accessTokenUrl;
  std::string _reportUrl;
  std::string _caFile;
  std::shared_ptr<Clock> _clock;
  std::function<bool()> _cancelled;
};

}  // namespace zorv
