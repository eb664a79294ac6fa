/*
 * Carries out a GET as a chain of single exchanges and turns each ending into either a response or
 * an error code. The starting URL and each redirect target pass through the same parser and an
 * exact host comparison before the transport sees them. A redirect target is first made absolute
 * against the hop that sent it. One deadline, fixed before the first exchange, covers the whole
 * chain, so later hops get only the time that is left.
 */
#include "platform/https_client.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vl {

namespace {

std::int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes a URL may carry as they are; anything else (space, controls, quotes,
// backslash, non-ASCII) would be read differently by different parsers.
bool urlByteOk(char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#':
    case '[': case ']': case '@': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case '%':
      return true;
    default:
      return false;
  }
}

bool startsWithScheme(const std::string& s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return true;
    if (!(isAlnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

// Dropping bytes below 32 removes CR and LF, so the value stays on one header line. The cast
// matters where char is signed: UTF-8 bytes would be negative there and fail the test for 32.
std::string cleanHeaderValue(const std::string& v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out.push_back(c);
  }
  return out;
}

}  // namespace

bool isFollowedRedirect(std::int32_t status, const std::string& location) {
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return redirect && !location.empty();
}

// Writes to out only on success; a refused URL leaves it as it was.
bool HttpsClient::parseHttpsUrl(const std::string& url, HttpsUrl& out) {
  static const std::string kPrefix = "https://";
  if (url.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (char c : url)
    if (!urlByteOk(c)) return false;
  const std::size_t start = kPrefix.size();
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  const std::string authority = url.substr(start, end - start);
  // User info is refused outright: "https://allowed@other/" names another host.
  if (authority.find('@') != std::string::npos) return false;

  std::string host;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos || close == 1) return false;
    host = authority.substr(1, close - 1);
    for (char c : host)
      if (!(isHex(c) || c == ':' || c == '.')) return false;
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else {
    // Splits at the first colon; in "a:1:2" the port becomes "1:2", which the digit check below
    // refuses.
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return false;
    }
    for (char c : host)
      if (!(isAlnum(c) || c == '-' || c == '.' || c == '_')) return false;
  }
  if (host.empty()) return false;
  // Length and digits are checked before std::stol, which throws on text it can't convert or a
  // value out of range.
  if (port.size() > 5) return false;
  for (char c : port)
    if (!isDigit(c)) return false;
  if (!port.empty() && std::stol(port) > 65535) return false;
  out.host = std::move(host);
  out.port = std::move(port);
  out.rest = url.substr(end);
  return true;
}

std::string HttpsClient::resolveLocation(const std::string& base, const std::string& location) {
  if (location.empty() || startsWithScheme(location)) return location;
  HttpsUrl b;
  if (!parseHttpsUrl(base, b)) return location;
  // Must come before the single-slash test, which would turn "//other/x" into a path on the base's
  // host.
  if (location.compare(0, 2, "//") == 0) return "https:" + location;
  std::string origin = "https://";
  // Parsing removed the brackets of an IPv6 literal; without them its colons would read as a port
  // separator.
  origin += b.host.find(':') != std::string::npos ? "[" + b.host + "]" : b.host;
  if (!b.port.empty()) origin += ":" + b.port;
  if (location[0] == '/') return origin + location;

  // Relative to the base's path: drop its fragment, and its query unless the
  // value is itself only a fragment.
  std::string path = b.rest.substr(0, b.rest.find('#'));
  if (location[0] == '#') return origin + path + location;
  path = path.substr(0, path.find('?'));
  if (location[0] == '?') return origin + (path.empty() ? "/" : path) + location;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
  return origin + dir + location;
}

HttpsClient::HttpsClient(std::unique_ptr<HttpTransport> transport, SteadyMs now)
    : transport_(std::move(transport)), now_(now ? std::move(now) : SteadyMs(steadyNowMs)) {}

HttpResponse HttpsClient::get(const std::string& url, const HttpRequest& request) {
  HttpResponse resp;
  HttpsUrl parsed;
  // An empty allowed host refuses every URL. Malformed URLs and foreign hosts share one error
  // code.
  if (request.allowedHost.empty() || !parseHttpsUrl(url, parsed) ||
      parsed.host != request.allowedHost) {
    resp.error = ErrCode::ReplyHostNotAllowed;
    return resp;
  }
  if (!transport_) {
    resp.error = ErrCode::NetUnreachable;
    return resp;
  }

  // One budget for the whole chain of redirects: the resource time-out and
  // the grace after it, in 64 bits so large values do not wrap. Without a
  // resource time-out of its own, a transfer still ends when the grace has
  // passed.
  const std::int64_t deadline =
      now_() + std::max<std::int64_t>(request.resourceTimeoutMs, 0) + kGraceMs;

  HttpTransport::Request hop;
  hop.url = url;
  hop.userAgent = cleanHeaderValue(request.userAgent);
  hop.maxBytes = request.maxBytes;
  hop.idleTimeoutMs = request.requestTimeoutMs;
  hop.deadlineMs = deadline;

  int followed = 0;
  for (;;) {
    // Checked before each exchange, so a chain that used up its time on earlier hops starts no
    // further one.
    if (now_() >= deadline) {
      resp.error = ErrCode::NetTimeout;
      return resp;
    }
    HttpTransport::Reply reply = transport_->fetch(hop);
    switch (reply.outcome) {
      case HttpTransport::Outcome::TooLarge:
        resp.error = ErrCode::ReplyTooLarge;
        return resp;
      case HttpTransport::Outcome::Tls:
        resp.error = ErrCode::NetTls;
        return resp;
      case HttpTransport::Outcome::Timeout:
        resp.error = ErrCode::NetTimeout;
        return resp;
      case HttpTransport::Outcome::Failed:
        resp.error = ErrCode::NetUnreachable;
        return resp;
      case HttpTransport::Outcome::Completed:
        break;
    }
    // A redirect status without a Location ends here too, as an ordinary response with its status
    // and body.
    if (!isFollowedRedirect(reply.status, reply.location)) {
      resp.status = reply.status;
      resp.body = std::move(reply.body);
      return resp;
    }
    const std::string next = resolveLocation(hop.url, reply.location);
    HttpsUrl target;
    // With maxRedirects 2, two redirects are followed and a third gives this error; with 0, the
    // first one does.
    if (followed >= request.maxRedirects || !parseHttpsUrl(next, target) ||
        target.host != request.allowedHost) {
      resp.error = ErrCode::ReplyHostNotAllowed;
      return resp;
    }
    ++followed;
    // Only the URL changes between hops; the next relative Location resolves against this one.
    hop.url = next;
  }
}

}  // namespace vl
