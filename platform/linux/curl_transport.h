#pragma once
// HttpTransport over libcurl: https only, no redirect following, peer and
// host verification always on, no cookies.

#include <string>

#include "platform/https_client.h"

namespace vl {

class CurlTransport final : public HttpTransport {
 public:
  // caFile: a PEM bundle to trust instead of the system's (tests hand their
  // own certificate authority); empty for the system bundle.
  explicit CurlTransport(std::string caFile = {});

  Reply fetch(const Request& request) override;

 private:
  std::string caFile_;
};

}  // namespace vl
