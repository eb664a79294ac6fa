/*
 * Carries out one GET on a fresh libcurl easy handle. A Transfer on fetch()'s stack is shared by
 * three callbacks: onHeader reads the status, Location and declared length, onBody collects bytes
 * up to the cap, and onProgress watches idle time and the deadline. A callback that wants to stop
 * sets a flag and returns a value that makes curl abort. fetch() then weighs the flags together
 * with curl's result, because the result alone does not tell why a callback stopped.
 */
#include "platform/linux/curl_transport.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#if __has_include(<curl/curl.h>)
#include <curl/curl.h>
#define VL_HAVE_CURL 1
#endif

namespace vl {

CurlTransport::CurlTransport(std::string caFile) : caFile_(std::move(caFile)) {}

#ifdef VL_HAVE_CURL

namespace {

std::int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// State of a single fetch. The callbacks run inside curl_easy_perform on the calling thread, so it
// needs no lock.
struct Transfer {
  std::string body;
  std::string location;
  std::int32_t status = 0;         // of the response whose headers are arriving
  std::uint64_t declaredBytes = 0;  // its Content-Length
  bool declared = false;
  bool redirect = false;  // a redirect to follow: its body is not wanted
  bool redirectCut = false;
  std::uint64_t maxBytes = 0;
  std::int64_t idleMs = 0;
  std::int64_t deadline = 0;
  // Time of the last sign of incoming data, from a header, the body or a grown byte count; the
  // idle time is measured from here.
  std::int64_t lastData = 0;
  curl_off_t lastTotal = 0;
  bool tooLarge = false;
  bool timedOut = false;
  bool noMemory = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  t->lastData = steadyNowMs();
  if (t->redirect) {
    // Only the final answer's body counts: the transfer ends here, with the
    // status and Location already in hand.
    t->redirectCut = true;
    return 0;
  }
  // A body of exactly maxBytes passes. With a cap of 10 and 8 bytes held, a block of 2 fits and a
  // block of 3 ends the transfer with nothing of it stored.
  if (std::uint64_t(t->body.size()) + len > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // a short count makes curl end the transfer
  }
  // An exception must not travel through curl's C frames, so it becomes a flag and a short count.
  try {
    t->body.append(data, len);
  } catch (const std::bad_alloc&) {
    t->noMemory = true;
    return 0;
  }
  return len;
}

// Only s is folded, so the prefix must be given in lower case. The length is checked because
// curl's header data is not null-terminated.
bool startsWithNoCase(const char* s, size_t len, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= len) return false;
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// The status code of a status line such as "HTTP/1.1 302 Found"; 0 when
// it has none.
std::int32_t statusOf(const char* s, size_t len) {
  size_t i = 0;
  while (i < len && s[i] != ' ') ++i;
  while (i < len && s[i] == ' ') ++i;
  std::int32_t code = 0;
  int digits = 0;
  for (; i < len && digits < 3 && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) code = code * 10 + (s[i] - '0');
  // Fewer than three digits count as no code, and the 0 then keeps onHeader from treating the
  // answer as final.
  return digits == 3 ? code : 0;
}

// A header's value without the blanks and line end around it.
void valueOf(const char* data, size_t len, size_t nameLen, size_t& b, size_t& e) {
  b = nameLen;
  e = len;
  while (b < e && (data[b] == ' ' || data[b] == '\t')) ++b;
  // e stops at b, so a value of blanks alone comes out with length zero.
  while (e > b && (data[e - 1] == '\r' || data[e - 1] == '\n' || data[e - 1] == ' ' || data[e - 1] == '\t'))
    --e;
}

// curl passes one complete header line per call, line end included. Location and Content-Length
// may come in either order, so they are only noted as they arrive, and the decision waits for the
// blank line.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  t->lastData = steadyNowMs();
  size_t b = 0, e = 0;
  // A status line starts a new response: forget headers of an interim one.
  if (startsWithNoCase(data, len, "http/")) {
    t->location.clear();
    t->status = statusOf(data, len);
    t->declared = false;
    t->redirect = false;
  } else if (startsWithNoCase(data, len, "location:")) {
    // 9 is the length of "location:", as 15 below is that of "content-length:".
    valueOf(data, len, 9, b, e);
    try {
      t->location.assign(data + b, e - b);
    } catch (const std::bad_alloc&) {
      t->noMemory = true;
      return 0;
    }
  } else if (startsWithNoCase(data, len, "content-length:")) {
    valueOf(data, len, 15, b, e);
    // Up to (UINT64_MAX - 9) / 10 there is room for one more digit; beyond that the value sticks
    // at UINT64_MAX instead of wrapping to a small length that would pass the cap.
    std::uint64_t v = 0;
    bool ok = e > b;
    for (size_t i = b; ok && i < e; ++i) {
      ok = data[i] >= '0' && data[i] <= '9';
      // A length past 64 bits is past any cap.
      v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + std::uint64_t(data[i] - '0');
    }
    // An empty value or one with anything but digits counts as undeclared, which leaves the cap to
    // onBody's running count.
    t->declared = ok;
    t->declaredBytes = v;
  } else if ((len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n')) {
    // The end of a response's headers. An interim 1xx answer has no body.
    if (t->status >= 200) {
      t->redirect = isFollowedRedirect(t->status, t->location);
      // A declared length over the cap ends the transfer before any body
      // arrives; 204 and 304 answers carry none, whatever length they name.
      const bool bodyless = t->status == 204 || t->status == 304;
      if (!t->redirect && !bodyless && t->declared && t->declaredBytes > t->maxBytes) {
        t->tooLarge = true;
        return 0;
      }
    }
  }
  return len;
}

// curl calls this about once a second even when nothing arrives, which is how a stalled transfer
// gets noticed.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const std::int64_t now = steadyNowMs();
  if (dlnow != t->lastTotal) {
    t->lastTotal = dlnow;
    t->lastData = now;
  }
  // With idleMs 5000 and the last data at 1000, the transfer ends at the first call at or after
  // 6000. The deadline applies even when data keeps flowing.
  if (now >= t->deadline || (t->idleMs > 0 && now - t->lastData >= t->idleMs)) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

bool isTlsError(CURLcode c) {
  switch (c) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

// curl's global setup belongs to the whole process; call_once lets several threads make their
// first fetch together.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpTransport::Reply CurlTransport::fetch(const Request& request) {
  Reply reply;
  // Must come before curl_easy_init, which would otherwise run the global setup itself, outside
  // the once flag.
  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return reply;  // Failed
  CURL* c = easy.get();

  Transfer t;
  t.maxBytes = request.maxBytes;
  t.idleMs = request.idleTimeoutMs;
  t.deadline = request.deadlineMs;
  t.lastData = steadyNowMs();
  const std::int64_t left = request.deadlineMs - t.lastData;
  // Besides saving a pointless connection, this keeps 0 away from CURLOPT_TIMEOUT_MS, where it
  // means no limit.
  if (left <= 0) {
    reply.outcome = Outcome::Timeout;
    return reply;
  }

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto addHeader = [&headers](const std::string& h) {
    curl_slist* l = curl_slist_append(headers.get(), h.c_str());
    // On failure curl leaves the old list as it was and headers still owns it. On success the old
    // pointer is released first, since l may be the same head and reset would then free the list
    // just extended.
    if (l != nullptr) {
      (void)headers.release();
      headers.reset(l);
    }
    return l != nullptr;
  };
  // An empty value sends no User-Agent at all rather than curl's own.
  if (!addHeader("Accept: application/json") ||
      !addHeader(request.userAgent.empty() ? "User-Agent:" : "User-Agent: " + request.userAgent))
    return reply;

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Redirects go back to HttpsClient, which checks the host of each before asking for another
  // fetch.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // curl keeps the pointer rather than a copy, so headers must live until the transfer is over.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Keeps curl from using signals for its time-outs, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host in the URL.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(left));
  // Connecting brings no data, so the idle limit bounds it too: with 30000 left and an idle limit
  // of 5000, connecting may take 5000.
  std::int64_t connectMs = left;
  if (request.idleTimeoutMs > 0 && request.idleTimeoutMs < connectMs)
    connectMs = request.idleTimeoutMs;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default; without this onProgress would not run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  reply.status = std::int32_t(status);

  // The flags come first because a callback's short count gives CURLE_WRITE_ERROR whatever its
  // reason: too large, a redirect cut short or no memory.
  if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    reply.outcome = Outcome::TooLarge;
  } else if (t.redirectCut && rc == CURLE_WRITE_ERROR) {
    // The cut was deliberate, so the redirect counts as complete, with its body left empty.
    reply.outcome = Outcome::Completed;
    reply.location = std::move(t.location);
  } else if (rc == CURLE_OK) {
    reply.outcome = Outcome::Completed;
    reply.body = std::move(t.body);
    reply.location = std::move(t.location);
  } else if (t.timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
    reply.outcome = Outcome::Timeout;
  } else if (isTlsError(rc)) {
    reply.outcome = Outcome::Tls;
  } else {
    // Running out of memory in a callback ends here as well.
    reply.outcome = Outcome::Failed;
  }
  return reply;
}

#else  // built without libcurl: every transfer fails

HttpTransport::Reply CurlTransport::fetch(const Request&) { return Reply{}; }

#endif

}  // namespace vl
