/*
 * Reads playlist text either from a file URL on disk or through a dedicated URL session, capping
 * both at kMaxResourceSize. Downloads accept only HTTP responses with a 2xx status. They return
 * the response's final URL, so relative URIs resolve after redirects.
 */
#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"

#include <memory>

#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/URLFileReader.h"
#include "platform/Foundation/URLSession.h"

namespace platform {

namespace {

// Idle limit per request and overall limit per resource, in seconds.
constexpr double kIdleTimeoutSeconds = 10;
constexpr double kLoadTimeoutSeconds = 30;

// A playlist server that stalls must not hold playback's loading for long.
const URLSessionPtr& playlistSession() {
  // Created once on first use and never destroyed, so no static destructor runs for it at exit.
  static const auto* session = new URLSessionPtr([] {
    auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
    configuration->setTimeoutIntervalForRequest(kIdleTimeoutSeconds);
    configuration->setTimeoutIntervalForResource(kLoadTimeoutSeconds);
    return URLSession::sessionWithConfiguration(configuration);
  }());
  return *session;
}

Result<HlsFetchedText> download(const URL& url) {
  URLRequest request(url);
  request.setMaximumContentLength(HlsResourceFetcher::kMaxResourceSize);
  auto loaded = playlistSession()->dataForRequest(std::move(request));
  if (loaded.error) return loaded.error;
  auto response = std::dynamic_pointer_cast<HTTPURLResponse>(loaded.response);
  // A response that is not HTTP, or has any status outside 200 to 299 such as 304 or 404, counts
  // as a bad server response.
  if (!response || response->statusCode() < 200 || response->statusCode() >= 300) {
    return makeURLError(kNSURLErrorBadServerResponse, url);
  }
  // A missing body becomes empty text.
  return HlsFetchedText{response->url(), loaded.data ? loaded.data->toString() : std::string()};
}

}  // namespace

Result<HlsFetchedText> HlsResourceFetcher::fetchText(const URL& url) {
  if (!url.isFileURL()) return download(url);  // the session speaks only http and https, redirects included
  // File reads return the requested URL itself, since no redirect applies.
  auto read = URLFileReader::read(url, kMaxResourceSize);
  RETURN_IF_FAILED(read);
  return HlsFetchedText{url, read->toString()};
}

}  // namespace platform
