#pragma once

#include <cstdint>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

inline constexpr char NSURLErrorDomain[] = "NSURLErrorDomain";
// User-info key of the URL a loading error is about.
inline constexpr char NSURLErrorFailingURLStringErrorKey[] = "NSErrorFailingURLStringKey";

// Codes of the URL loading errors.
enum URLErrorCode : int64_t {
  NSURLErrorUnknown = -1,
  NSURLErrorCancelled = -999,
  NSURLErrorBadURL = -1000,
  NSURLErrorTimedOut = -1001,
  NSURLErrorUnsupportedURL = -1002,
  NSURLErrorCannotFindHost = -1003,
  NSURLErrorCannotConnectToHost = -1004,
  NSURLErrorNetworkConnectionLost = -1005,
  NSURLErrorBadServerResponse = -1011,
  NSURLErrorFileDoesNotExist = -1100,
  NSURLErrorSecureConnectionFailed = -1200,
};

// A URL loading error with the platform's description of its code.
ErrorPtr makeURLError(URLErrorCode code, const std::string& failingURL);

}  // namespace platform
