/*
 * Answers HTTP requests from a scripted queue instead of the network. Tests queue replies, errors
 * or exceptions, and each get() that passes the host check takes the next one, or the fallback
 * once the queue is empty. Every request is recorded, including refused ones. One mutex guards the
 * script, the settings and the record.
 */
#include "fakes/fake_http.h"

#include <stdexcept>

namespace vl {
namespace test {

void FakeHttp::push(const HttpResponse& r) {
  std::lock_guard<std::mutex> lock(mu_);
  Step st;
  st.reply = r;
  steps_.push_back(std::move(st));
}

void FakeHttp::pushReply(int status, const std::string& body) {
  push(HttpResponse{status, body, ErrCode::Ok});
}

void FakeHttp::pushError(ErrCode error) { push(HttpResponse{0, std::string(), error}); }

void FakeHttp::pushThrow(const std::string& what) {
  std::lock_guard<std::mutex> lock(mu_);
  // The reply stays unset, which is how get() recognises a step that throws.
  Step st;
  st.throwWhat = what.empty() ? std::string("scripted http failure") : what;
  steps_.push_back(std::move(st));
}

void FakeHttp::setFallback(const HttpResponse& r) {
  std::lock_guard<std::mutex> lock(mu_);
  fallback_ = r;
}

void FakeHttp::setContractChecks(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  checks_ = on;
}

std::string FakeHttp::httpsHost(const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::string();
  const std::size_t start = scheme.size();
  const std::size_t end = url.find_first_of(":/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

HttpResponse FakeHttp::get(const std::string& url, const HttpRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  Call call{url, request, true};
  if (checks_) {
    const std::string host = httpsHost(url);
    if (host.empty() || host != request.allowedHost) {
      // A refused request is recorded as not fetched and uses up no scripted step.
      call.fetched = false;
      calls_.push_back(std::move(call));
      return HttpResponse{0, std::string(), ErrCode::ReplyHostNotAllowed};
    }
  }
  calls_.push_back(std::move(call));
  Step st;
  if (steps_.empty()) {
    st.reply = fallback_;
  } else {
    st = std::move(steps_.front());
    steps_.pop_front();
  }
  if (!st.reply) throw std::runtime_error(st.throwWhat);
  HttpResponse r = std::move(*st.reply);
  // A body of exactly maxBytes still passes; the oversized step is consumed all the same.
  if (checks_ && r.error == ErrCode::Ok && r.body.size() > request.maxBytes) {
    return HttpResponse{0, std::string(), ErrCode::ReplyTooLarge};
  }
  return r;
}

std::vector<FakeHttp::Call> FakeHttp::calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

std::size_t FakeHttp::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return steps_.size();
}

}  // namespace test
}  // namespace vl
