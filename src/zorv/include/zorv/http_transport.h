#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "zorv/ordered_map.h"

namespace zorv {

// Largest reply body a transport takes in; far above any real reply, it bounds the memory that
// a hostile or broken endpoint can make the client hold.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{32} << 20;
// Largest sum of a reply's header lines (status lines included). Real replies carry a few
// hundred bytes; below libcurl's own limits (100 KiB a line, 300 KiB in all), so that too many
// headers end as a reply too large, not as a connection that broke.
inline constexpr std::size_t kMaxReplyHeaderBytes = std::size_t{64} << 10;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // scheme, host, optional port, path; the query goes in `query`
  OrderedMap query;    // form-encoded onto the URL in map order
  OrderedMap form;     // POST only: the application/x-www-form-urlencoded body, in map order
  OrderedMap headers;  // sent under the names given; a "Host" entry replaces the transport's own
  double connect_timeout = 60.0;  // seconds: longest wait to connect
  double read_timeout = 60.0;     // seconds: longest wait for data on the open connection
  // No exchange lasts longer than connect_timeout + 2 * read_timeout: a reply that trickles
  // in slowly never trips the read time-out alone.
  OrderedMap proxies;   // URL scheme -> proxy address; empty keeps the transport's defaults
  std::string ca_file;  // PEM bundle trusted besides the system store; empty: system store only
  // Polled while the exchange runs; once it returns true the exchange is abandoned (kCancelled).
  std::function<bool()> cancelled = nullptr;
};

struct HttpResponse {
  enum class Outcome {
    kOk,              // a reply arrived: `status` and `body` hold it, whatever the status
    kTimeout,         // the connect or the read time-out, or the whole-exchange deadline, ran out
    kConnectFailure,  // refused, reset, name not resolved, proxy unreachable
    kTlsFailure,      // handshake failed or the certificate was not trusted
    kTooLarge,        // the reply's body passed kMaxReplyBytes, or its headers
                      // kMaxReplyHeaderBytes or libcurl's limit for one line
    kCutShort,        // the connection ended before the whole reply had arrived
    kOtherFailure,    // anything else the transport could not do
    kCancelled,       // HttpRequest::cancelled said so; the connection was dropped
  };
  Outcome outcome = Outcome::kOk;
  long status = 0;
  std::string body;
  std::string error;  // a short description of a failure; never holds request data
};

// The one road to the network, so tests can script exchanges and record what went out.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// libcurl implementation. One instance keeps one connection cache, so the token request and
// the POST of one call can share a connection.
std::shared_ptr<HttpTransport> makeCurlTransport();

}  // namespace zorv
