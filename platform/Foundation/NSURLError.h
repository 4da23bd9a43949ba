#pragma once

#include <cstdint>
#include <string>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The domain of URL loading errors, and the codes of it that loading reports.
inline constexpr char kNSURLErrorDomain[] = "NSURLErrorDomain";

inline constexpr int64_t kNSURLErrorUnknown = -1;
inline constexpr int64_t kNSURLErrorCancelled = -999;
inline constexpr int64_t kNSURLErrorBadURL = -1000;
inline constexpr int64_t kNSURLErrorTimedOut = -1001;
inline constexpr int64_t kNSURLErrorUnsupportedURL = -1002;
inline constexpr int64_t kNSURLErrorCannotFindHost = -1003;
inline constexpr int64_t kNSURLErrorCannotConnectToHost = -1004;
inline constexpr int64_t kNSURLErrorNetworkConnectionLost = -1005;
inline constexpr int64_t kNSURLErrorBadServerResponse = -1011;
inline constexpr int64_t kNSURLErrorFileDoesNotExist = -1100;
inline constexpr int64_t kNSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr int64_t kNSURLErrorSecureConnectionFailed = -1200;

// The key of the failing URL's text in an error's user info.
inline constexpr char kNSURLErrorFailingURLStringErrorKey[] = "NSErrorFailingURLStringKey";

// A URL loading error with the platform's description of code, or with description when given. The
// failing URL is kept without its query, which may carry a token.
ErrorPtr makeURLError(int64_t code, const URL& failingURL);
ErrorPtr makeURLError(int64_t code, const URL& failingURL, const std::string& description);

}  // namespace platform
