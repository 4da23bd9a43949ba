#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Foundation/NSURLError.h"

namespace platform {

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;

ErrorPtr urlError(int64_t code, const URL& url, const std::string& description) {
  return Error::make(kNSURLErrorDomain, code,
                     {{kNSLocalizedDescriptionKey, description},
                      {kNSURLErrorFailingURLStringErrorKey, url.absoluteStringWithoutQuery()}});
}

std::variant<HlsFetchedText, ErrorPtr> readFile(const URL& url) {
  std::ifstream file(url.path(), std::ios::binary);
  if (!file) return urlError(kNSURLErrorFileDoesNotExist, url, "The requested file does not exist.");
  file.seekg(0, std::ios::end);
  const auto size = file.tellg();
  if (size < 0) return urlError(kNSURLErrorFileDoesNotExist, url, "The requested file could not be read.");
  if (static_cast<size_t>(size) > HlsResourceFetcher::kMaxResourceSize) {
    return urlError(kNSURLErrorDataLengthExceedsMaximum, url, "The requested file is too large.");
  }
  file.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  if (!file.read(text.data(), size)) return urlError(kNSURLErrorFileDoesNotExist, url, "The requested file could not be read.");
  return HlsFetchedText{url, std::move(text)};
}

// Collects a response body, refusing more than the size limit.
size_t appendBody(char* data, size_t size, size_t count, void* context) {
  auto* body = static_cast<std::string*>(context);
  const size_t length = size * count;
  if (body->size() + length > HlsResourceFetcher::kMaxResourceSize) return 0;  // curl then fails the transfer
  body->append(data, length);
  return length;
}

int64_t urlErrorCodeOf(CURLcode result) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT: return kNSURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return kNSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kNSURLErrorCannotConnectToHost;
    case CURLE_WRITE_ERROR: return kNSURLErrorDataLengthExceedsMaximum;
    case CURLE_UNSUPPORTED_PROTOCOL: return kNSURLErrorUnsupportedURL;
    case CURLE_TOO_MANY_REDIRECTS: return kNSURLErrorBadServerResponse;
    default: return kNSURLErrorNetworkConnectionLost;
  }
}

std::variant<HlsFetchedText, ErrorPtr> download(const URL& url) {
  static std::once_flag globalInit;
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return urlError(kNSURLErrorNetworkConnectionLost, url, "The network could not be reached.");
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.absoluteString().c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, kMaxRedirects);
  // A redirect may not lead a network playlist to a local file or another protocol.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const CURLcode result = curl_easy_perform(curl.get());
  if (result != CURLE_OK) return urlError(urlErrorCodeOf(result), url, curl_easy_strerror(result));

  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    return urlError(kNSURLErrorBadServerResponse, url, "The server answered HTTP " + std::to_string(status) + ".");
  }
  char* effective = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective);
  std::optional<URL> finalUrl = effective ? URL::fromString(effective) : std::nullopt;
  return HlsFetchedText{finalUrl.value_or(url), std::move(body)};
}

}  // namespace

std::variant<HlsFetchedText, ErrorPtr> HlsResourceFetcher::fetchText(const URL& url) {
  if (url.isFileURL()) return readFile(url);
  if (url.scheme() == "http" || url.scheme() == "https") return download(url);
  return urlError(kNSURLErrorUnsupportedURL, url, "The URL's scheme is not supported.");
}

}  // namespace platform
