/*
 * Builds URL loading errors in the URL error domain: each code gets a fixed English description
 * unless the caller gives one, and the failing URL is stored as text with its query removed.
 */
#include "platform/Foundation/NSURLError.h"

#include <string>

namespace platform {
namespace {

// Codes without a case, kNSURLErrorUnknown among them, get the generic message; bad and
// unsupported URLs share one text.
std::string urlErrorDescription(int64_t code) {
  switch (code) {
    case kNSURLErrorCancelled:
      return "cancelled";
    case kNSURLErrorBadURL:
    case kNSURLErrorUnsupportedURL:
      return "unsupported URL";
    case kNSURLErrorTimedOut:
      return "The request timed out.";
    case kNSURLErrorCannotFindHost:
      return "A server with the specified hostname could not be found.";
    case kNSURLErrorCannotConnectToHost:
      return "Could not connect to the server.";
    case kNSURLErrorNetworkConnectionLost:
      return "The network connection was lost.";
    case kNSURLErrorBadServerResponse:
      return "The server returned a bad response.";
    case kNSURLErrorFileDoesNotExist:
      return "The requested URL was not found on this server.";
    case kNSURLErrorDataLengthExceedsMaximum:
      return "The requested resource exceeds the maximum allowed size.";
    case kNSURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    default:
      return "An unknown error occurred.";
  }
}

}  // namespace

ErrorPtr makeURLError(int64_t code, const URL& failingURL) {
  // For example, code -1001 gives an error whose description says the request timed out.
  return makeURLError(code, failingURL, urlErrorDescription(code));
}

ErrorPtr makeURLError(int64_t code, const URL& failingURL, const std::string& description) {
  // The user info holds two entries: the description under the localized-description key, and the
  // query-free URL text under the failing-URL key.
  return Error::make(kNSURLErrorDomain, code,
                     {{kNSLocalizedDescriptionKey, description},
                      {kNSURLErrorFailingURLStringErrorKey, failingURL.absoluteStringWithoutQuery()}});
}

}  // namespace platform
