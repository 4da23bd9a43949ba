/*
 * Builds errors in the URL loading domain, each with a fixed English description of its code and
 * the failing URL in its user info.
 */
#include "platform/Foundation/URLError.h"

namespace platform {
namespace {

// NSURLErrorUnknown, and any code without a case, fall through to the generic text after the
// switch.
std::string describe(URLErrorCode code) {
  switch (code) {
    case NSURLErrorCancelled:
      return "cancelled";
    case NSURLErrorBadURL:
      return "unsupported URL";
    case NSURLErrorTimedOut:
      return "The request timed out.";
    case NSURLErrorUnsupportedURL:
      return "unsupported URL";
    case NSURLErrorCannotFindHost:
      return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost:
      return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost:
      return "The network connection was lost.";
    case NSURLErrorBadServerResponse:
      return "The server returned a bad response.";
    case NSURLErrorFileDoesNotExist:
      return "The requested URL was not found on this server.";
    case NSURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLErrorUnknown:
      break;
  }
  return "An unknown error occurred.";
}

}  // namespace

ErrorPtr makeURLError(URLErrorCode code, const std::string& failingURL) {
  // The description goes under the localized-description key, so it is the error's message; the
  // failing URL is stored under its own key.
  return Error::make(NSURLErrorDomain, code,
                     {{kNSLocalizedDescriptionKey, describe(code)}, {NSURLErrorFailingURLStringErrorKey, failingURL}});
}

}  // namespace platform
