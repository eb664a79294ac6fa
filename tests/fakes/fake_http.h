#pragma once
// A vl::HttpClient that answers from a script and records every call. By
// default it keeps the client's contract on the URL and the body size, so a
// caller sees what a real client would report.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform.h"

namespace vl {
namespace test {

class FakeHttp final : public HttpClient {
 public:
  struct Call {
    std::string url;
    HttpRequest request;
    bool fetched = false;  // false when the URL was refused before any request
  };

  // Queues the next answer.
  void push(const HttpResponse& r);
  // Shorthands: a completed transfer with this status and body; a failed one.
  void pushReply(int status, const std::string& body);
  void pushError(ErrCode error);
  // Queues a get() that throws std::runtime_error(what).
  void pushThrow(const std::string& what = "scripted http failure");
  // The answer once the queue is empty (default: error NetUnreachable).
  void setFallback(const HttpResponse& r);
  // With contract checks on (the default): a URL that is not https:// on
  // allowedHost gives ReplyHostNotAllowed without taking a queued answer, and
  // a body above maxBytes gives ReplyTooLarge with status 0 and no body.
  void setContractChecks(bool on);

  HttpResponse get(const std::string& url, const HttpRequest& request) override;

  std::vector<Call> calls() const;
  std::size_t pending() const;

  // The host part of an https:// URL (up to ":", "/", "?" or "#"); empty when
  // the URL is not https or names no host.
  static std::string httpsHost(const std::string& url);

 private:
  struct Step {
    std::optional<HttpResponse> reply;
    std::string throwWhat;
  };
  mutable std::mutex mu_;
  std::deque<Step> steps_;
  HttpResponse fallback_{0, std::string(), ErrCode::NetUnreachable};
  bool checks_ = true;
  std::vector<Call> calls_;
};

}  // namespace test
}  // namespace vl
