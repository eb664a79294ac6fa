/*
 * Builds the HttpClient as an HttpsClient that owns a CurlTransport with default certificates.
 */
#include <memory>

#include "platform/https_client.h"
#include "platform/linux/curl_transport.h"

namespace vl {

std::unique_ptr<HttpClient> makeHttpClient() {
  return std::make_unique<HttpsClient>(std::make_unique<CurlTransport>());
}

}  // namespace vl
