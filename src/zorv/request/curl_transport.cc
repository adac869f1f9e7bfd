// libcurl transport. One easy handle and one multi handle per transport, so the token request
// and the POST of a call share a connection; the transfer runs in our own poll loop because
// libcurl's low-speed limit reacts seconds late, and the read time-out must hold to ~0.1 s.
// A transport serves one thread at a time, like the client that owns it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "common/text.h"
#include "encoding/codec.h"
#include "encoding/text.h"
#include "zorv/http_transport.h"

namespace zorv {
namespace {

using Steady = std::chrono::steady_clock;
using Outcome = HttpResponse::Outcome;

constexpr long kPollMs = 50;

void initCurlOnce() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;
}

HttpResponse failure(Outcome outcome, std::string error) {
  HttpResponse r;
  r.outcome = outcome;
  r.error = std::move(error);
  return r;
}

std::string schemeOf(const std::string& url) {
  auto pos = url.find("://");
  return pos == std::string::npos ? std::string() : common::ascii_lower(url.substr(0, pos));
}

bool hasHeader(const OrderedMap& headers, const std::string& name) {
  for (const auto& [k, v] : headers) {
    if (common::ascii_lower(k) == name) return true;
  }
  return false;
}

// A name or value that could end the header line early would let a caller's data forge
// further headers.
bool headerIsSafe(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == ':' || c >= 0x7F) return false;
  }
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Seconds to whole milliseconds, at least 1: libcurl reads 0 as "no limit".
long toMillis(double seconds) {
  if (!(seconds > 0)) return 1;
  double ms = std::ceil(seconds * 1000.0);
  return ms > 1e9 ? 1000000000L : std::max(1L, static_cast<long>(ms));
}

// Certificates of a PEM bundle, added to every new TLS context's store beside the system's.
class CaBundle {
 public:
  CaBundle() = default;
  CaBundle(const CaBundle&) = delete;
  CaBundle& operator=(const CaBundle&) = delete;
  ~CaBundle() {
    for (X509* c : certs_) X509_free(c);
  }

  bool load(const std::string& path, std::string& error) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
      ERR_clear_error();
      error = "cannot read the CA bundle " + path;
      return false;
    }
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs_.push_back(cert);
    BIO_free(bio);
    ERR_clear_error();  // the read that ends the loop leaves a "no start line" behind
    if (certs_.empty()) {
      error = "the CA bundle " + path + " holds no PEM certificate";
      return false;
    }
    return true;
  }

  static CURLcode addToContext(CURL*, void* sslctx, void* self) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    for (X509* cert : static_cast<CaBundle*>(self)->certs_) X509_STORE_add_cert(store, cert);
    ERR_clear_error();
    return CURLE_OK;
  }

 private:
  std::vector<X509*> certs_;
};

struct Transfer {
  CURL* easy = nullptr;
  std::string body;
  bool connected = false;          // the connection, TLS included, is up: the read time-out applies
  bool too_large = false;          // the body passed kMaxReplyBytes; the transfer was stopped
  bool headers_too_large = false;  // the headers passed kMaxReplyHeaderBytes; stopped too
  std::size_t header_bytes = 0;    // every header line so far, status lines included
  bool headers_done = false;       // the empty line after the final reply's headers has arrived
  bool reply_started = false;      // a first header line of a reply has arrived
  Steady::time_point last_activity = Steady::now();

  static size_t onBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->body.empty()) {
      // A stated length over the cap ends the exchange before any of it is stored; an honest
      // one sizes the buffer once.
      curl_off_t length = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > static_cast<curl_off_t>(kMaxReplyBytes)) {
        t->too_large = true;
        return 0;
      }
      if (length > 0) t->body.reserve(static_cast<size_t>(length));
    }
    if (size * n > kMaxReplyBytes - t->body.size()) {
      t->too_large = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    t->body.append(data, size * n);
    t->last_activity = Steady::now();
    return size * n;
  }
  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->header_bytes += size * n;
    if (t->header_bytes > kMaxReplyHeaderBytes) {
      t->headers_too_large = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    t->last_activity = Steady::now();
    t->reply_started = true;
    const bool blank = (size * n == 2 && data[0] == '\r') || (size * n == 1 && data[0] == '\n');
    if (blank) {
      // A 1xx reply's headers end with a blank line too; only the final reply's count.
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->headers_done = status >= 200;
    } else {
      t->headers_done = false;
    }
    return size * n;
  }
  static int onConnected(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected = true;
    t->last_activity = Steady::now();
    return CURL_PREREQFUNC_OK;
  }
};

Outcome outcomeOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return Outcome::kTimeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return Outcome::kConnectFailure;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return Outcome::kTlsFailure;
    default:
      return Outcome::kOtherFailure;
  }
}

static_assert(kMaxReplyHeaderBytes == 64 << 10, "the message below names the limit");
constexpr char kHeadersTooLarge[] = "its headers are over the limit of 64 KiB";

// What happened, in words, where libcurl's own message would mislead: it reports a header line
// over its own limit (100 KiB, above ours for all lines together) as "Out of memory", and a
// reply cut short as a receive or partial-file error. May change `outcome` to the kind that
// fits. nullptr: libcurl's message says it well enough.
const char* causeOf(CURLcode rc, const Transfer& transfer, CURL* easy, Outcome& outcome) {
  const bool headers_pending = transfer.connected && !transfer.headers_done;
#if LIBCURL_VERSION_NUM >= 0x080600
  if (rc == CURLE_TOO_LARGE && headers_pending) {
    outcome = Outcome::kTooLarge;
    return kHeadersTooLarge;
  }
#endif
  if (rc == CURLE_OUT_OF_MEMORY && headers_pending) {
    outcome = Outcome::kTooLarge;
    return kHeadersTooLarge;
  }
  switch (rc) {
    case CURLE_COULDNT_CONNECT: {
      long os_error = 0;
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
      return os_error == ECONNREFUSED ? "the connection was refused" : nullptr;
    }
    case CURLE_GOT_NOTHING:
      return "the service closed the connection without replying";
    case CURLE_PARTIAL_FILE:
      outcome = Outcome::kCutShort;
      return "the connection closed before the whole body had arrived";
    case CURLE_RECV_ERROR:
      if (!transfer.reply_started) return nullptr;  // refused or reset before any reply
      outcome = Outcome::kCutShort;
      return "the connection broke while the reply was arriving";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "the service's certificate is not trusted or does not name the host";
    case CURLE_SSL_CONNECT_ERROR:
      return "the TLS handshake failed";
    default:
      return nullptr;
  }
}

// The user name and password of a proxy address ("http://user:password@host:port"), and the
// password alone; empty texts for an address without them.
std::vector<std::string> proxyCredentials(const std::string& address) {
  const auto at = address.rfind('@');
  if (at == std::string::npos) return {};
  const auto scheme_end = address.find("://");
  const auto start = scheme_end == std::string::npos || scheme_end > at ? 0 : scheme_end + 3;
  const std::string user_info = address.substr(start, at - start);
  const auto colon = user_info.find(':');
  return {user_info, colon == std::string::npos ? std::string() : user_info.substr(colon + 1)};
}

// libcurl's messages name hosts and ports, not request data; this is a second line of defence
// so no query, form or header value (tokens, secrets, signatures) ever reaches `error`. A proxy
// address that libcurl cannot use it does quote whole, from the request or from the
// environment, so the credentials of every proxy it may have read are masked too.
std::string redact(const std::string& text, const HttpRequest& request) {
  std::vector<std::string> values;
  for (const auto* map : {&request.query, &request.form, &request.headers}) {
    for (const auto& [k, v] : *map) values.push_back(v);
  }
  const auto add_proxy = [&values](const std::string& address) {
    for (std::string& secret : proxyCredentials(address)) values.push_back(std::move(secret));
  };
  for (const auto& [scheme, address] : request.proxies) add_proxy(address);
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (const char* address = std::getenv(name)) add_proxy(address);
  }
  return redactSecrets(text, values);
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport() { initCurlOnce(); }
  ~CurlTransport() override { closeHandles(); }

  HttpResponse send(const HttpRequest& request) override;

 private:
  bool openHandles() {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    return easy_ && multi_;
  }
  void closeHandles() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
  }
  HttpResponse run(const HttpRequest& request, Transfer& transfer, char* errbuf);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  // The CA bundle that the cached connections and TLS sessions were verified against.
  std::string handles_ca_file_;
};

HttpResponse CurlTransport::send(const HttpRequest& request) {
  const bool post = request.method == "POST";
  if (!post && request.method != "GET") {
    return failure(Outcome::kOtherFailure, "unsupported method " + request.method);
  }
  if (!post && !request.form.empty()) {
    return failure(Outcome::kOtherFailure, "a GET request carries no form body");
  }
  const std::string scheme = schemeOf(request.url);
  if (scheme != "http" && scheme != "https") {
    return failure(Outcome::kOtherFailure, "only http and https URLs are supported");
  }
  for (const auto& [name, value] : request.headers) {
    if (!headerIsSafe(name, value)) {
      return failure(Outcome::kOtherFailure,
                     "a header name is malformed or a header value holds a line break");
    }
  }

  CaBundle bundle;
  std::string error;
  if (!request.ca_file.empty() && !bundle.load(request.ca_file, error)) {
    return failure(Outcome::kTlsFailure, error);
  }
  // A connection verified with one set of trusted certificates must not serve a request that
  // trusts another: start afresh when the bundle changes.
  if (!easy_ || request.ca_file != handles_ca_file_) {
    closeHandles();
    if (!openHandles()) {
      closeHandles();
      return failure(Outcome::kOtherFailure, "libcurl could not be initialised");
    }
    handles_ca_file_ = request.ca_file;
  }
  curl_easy_reset(easy_);

  std::string url = request.url;
  if (!request.query.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += formEncodeMap(request.query);
  }
  const std::string body = post ? formEncodeMap(request.form) : std::string();

  curl_slist* headers = nullptr;
  auto addHeader = [&headers](const std::string& line) {
    headers = curl_slist_append(headers, line.c_str());
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    addHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  // Only what the caller asked for: no "Accept: */*", no "Expect: 100-continue" round trip.
  if (!hasHeader(request.headers, "accept")) addHeader("Accept:");
  if (!hasHeader(request.headers, "expect")) addHeader("Expect:");

  Transfer transfer;
  transfer.easy = easy_;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // HTTP/2 would lower-case the header names on the wire; they go as given.
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, toMillis(request.connect_timeout));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
  if (post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  // With no entry for the URL's scheme, libcurl's defaults stay: it honours the http_proxy,
  // https_proxy, all_proxy and no_proxy environment variables. An empty address means direct.
  if (const std::string* proxy = request.proxies.find(scheme)) {
    curl_easy_setopt(e, CURLOPT_PROXY, proxy->c_str());
  }
  if (!request.ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &CaBundle::addToContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &bundle);
    // A cached store would carry the added certificates over to other transfers.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    // Uncached, the whole system bundle would be parsed for every new connection (~40 ms);
    // libcurl's CA directory holds the same certificates and is read only for the issuer
    // that a chain needs.
    const char* capath = nullptr;
    std::error_code fs_error;
    if (curl_easy_getinfo(e, CURLINFO_CAPATH, &capath) == CURLE_OK && capath &&
        std::filesystem::is_directory(capath, fs_error)) {
      curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    }
  }

  HttpResponse response = run(request, transfer, errbuf);
  curl_slist_free_all(headers);
  // The handle must not keep pointers into this call's locals.
  curl_easy_reset(easy_);
  return response;
}

HttpResponse CurlTransport::run(const HttpRequest& request, Transfer& transfer, char* errbuf) {
  const auto read_timeout = std::chrono::milliseconds(toMillis(request.read_timeout));
  const auto whole_exchange =
      std::chrono::milliseconds(toMillis(request.connect_timeout)) + 2 * read_timeout;
  const auto deadline = Steady::now() + whole_exchange;
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    return failure(Outcome::kOtherFailure, "libcurl could not start the transfer");
  }

  bool done = false;
  bool read_timed_out = false;
  bool past_deadline = false;
  bool cancelled = false;
  CURLcode result = CURLE_OK;
  curl_off_t uploaded = 0;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    if (running == 0) {
      result = CURLE_FAILED_INIT;
      break;
    }

    if (request.cancelled && request.cancelled()) {
      cancelled = true;
      break;
    }

    const auto now = Steady::now();
    curl_off_t up = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
    if (up != uploaded) {
      uploaded = up;
      transfer.last_activity = now;
    }
    if (now >= deadline) {
      past_deadline = true;
      break;
    }
    long wait_ms = std::min<long>(
        kPollMs, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
    if (transfer.connected) {
      const auto idle = now - transfer.last_activity;
      if (idle >= read_timeout) {
        read_timed_out = true;
        break;
      }
      const auto rest =
          std::chrono::duration_cast<std::chrono::milliseconds>(read_timeout - idle).count() + 1;
      wait_ms = std::min<long>(wait_ms, static_cast<long>(rest));
    }
    if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // Removing an unfinished transfer closes its connection, so a half-read reply is never
  // mistaken for the start of the next one.
  curl_multi_remove_handle(multi_, easy_);

  if (cancelled) return failure(Outcome::kCancelled, "cancelled");
  if (read_timed_out) {
    return failure(Outcome::kTimeout,
                   "read time-out: no data for " + std::to_string(read_timeout.count()) + " ms");
  }
  if (past_deadline) {
    return failure(Outcome::kTimeout, "the exchange took longer than " +
                                          std::to_string(whole_exchange.count()) +
                                          " ms (the connect time-out and twice the read time-out)");
  }
  if (result == CURLE_OK) {
    HttpResponse response;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
  }
  if (transfer.too_large) {
    return failure(Outcome::kTooLarge, "its body is over the limit of " +
                                           std::to_string(kMaxReplyBytes >> 20) + " MiB");
  }
  if (transfer.headers_too_large) return failure(Outcome::kTooLarge, kHeadersTooLarge);
  std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(result);
  Outcome outcome = outcomeOf(result);
  if (outcome == Outcome::kTimeout && !transfer.connected) {
    detail = "connect time-out after " + std::to_string(toMillis(request.connect_timeout)) +
             " ms: " + detail;
  }
  if (const char* cause = causeOf(result, transfer, easy_, outcome)) {
    detail = std::string(cause) + " (" + detail + ")";
  }
  return failure(outcome, redact(detail, request));
}

}  // namespace

std::shared_ptr<HttpTransport> makeCurlTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace zorv
