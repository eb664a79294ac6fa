#pragma once
// The HTTPS client's own rules over a one-exchange transport: only https URLs
// on the allowed host, redirects followed here (never by the transport) with
// the same check and a count, the body cap, both time-outs and the error
// mapping. Nothing is kept between calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/platform.h"

namespace vl {

// One GET without following redirects, with certificate verification on.
class HttpTransport {
 public:
  struct Request {
    std::string url;        // already checked by HttpsClient
    std::string userAgent;  // without control characters
    std::uint64_t maxBytes = 0;
    std::int64_t idleTimeoutMs = 0;  // longest wait for more data; <= 0: none
    std::int64_t deadlineMs = 0;     // steady-clock ms at which to give up
  };
  enum class Outcome : std::uint8_t {
    Completed,  // a response arrived in full (any status)
    TooLarge,   // the body passed maxBytes; the transfer was cut
    Timeout,    // idle too long or the deadline passed
    Tls,        // handshake or certificate failure
    Failed,     // any other transport failure
  };
  struct Reply {
    Outcome outcome = Outcome::Failed;
    std::int32_t status = 0;
    std::string body;      // empty for a redirect that is to be followed
    std::string location;  // the Location header as sent, empty when absent
  };

  virtual ~HttpTransport() = default;
  virtual Reply fetch(const Request& request) = 0;
};

// A status the client follows when the answer names a Location. Only the
// final answer's body counts against the cap, so a transport keeps no body
// of such an answer.
bool isFollowedRedirect(std::int32_t status, const std::string& location);

struct HttpsUrl {
  std::string host;  // without brackets for an IPv6 literal
  std::string port;  // digits, empty when absent
  std::string rest;  // path, query and fragment, possibly empty
};

class HttpsClient final : public HttpClient {
 public:
  // Steady milliseconds; the default is std::chrono::steady_clock.
  using SteadyMs = std::function<std::int64_t()>;
  // Grace after the resource time-out before a transfer is abandoned.
  static constexpr std::int64_t kGraceMs = 2000;

  explicit HttpsClient(std::unique_ptr<HttpTransport> transport, SteadyMs now = {});

  HttpResponse get(const std::string& url, const HttpRequest& request) override;

  // Parses the raw text of an absolute https URL. False for any other scheme
  // (compared exactly, so "HTTPS" fails), user info, a bad port, characters a
  // URL may not hold, or an empty host.
  static bool parseHttpsUrl(const std::string& url, HttpsUrl& out);
  // The absolute form of a Location value seen at `base` (an https URL that
  // parsed). Absolute values are returned unchanged, so the scheme check sees
  // what the server sent.
  static std::string resolveLocation(const std::string& base, const std::string& location);

 private:
  std::unique_ptr<HttpTransport> transport_;
  SteadyMs now_;
};

}  // namespace vl
