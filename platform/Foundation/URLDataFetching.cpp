#include "platform/Foundation/URLDataFetching.h"

#include <mutex>

#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLSession.h"

namespace platform {
namespace {

// Reads through the shared URL session; a status other than a success is a bad server response.
class URLSessionDataReader : public URLDataFetching {
 public:
  Result<Data> fetchData(const URL& url, size_t maxBytes) override {
    URLRequest request(url);
    request.setMaximumContentLength(maxBytes);
    auto loaded = URLSession::sharedSession()->dataForRequest(std::move(request));
    if (loaded.error) return loaded.error;
    auto response = std::dynamic_pointer_cast<HTTPURLResponse>(loaded.response);
    if (!response || response->statusCode() < 200 || response->statusCode() >= 300) {
      return makeURLError(kNSURLErrorBadServerResponse, url);
    }
    if (!loaded.data) return ErrorPtr();  // neither a body nor an error
    return std::move(*loaded.data);
  }
};

std::mutex sharedMutex;  // guards installedReader, installed and read from any thread
std::shared_ptr<URLDataFetching> installedReader;

}  // namespace

std::shared_ptr<URLDataFetching> URLDataFetching::shared() {
  {
    std::lock_guard lock(sharedMutex);
    if (installedReader) return installedReader;
  }
  static const auto* sessionReader = new std::shared_ptr<URLDataFetching>(std::make_shared<URLSessionDataReader>());
  return *sessionReader;
}

void URLDataFetching::setShared(std::shared_ptr<URLDataFetching> reader) {
  std::lock_guard lock(sharedMutex);
  installedReader = std::move(reader);
}

}  // namespace platform
