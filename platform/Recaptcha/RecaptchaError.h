#pragma once

#include <cstdint>
#include <string>

#include "platform/Foundation/Error.h"

namespace platform {

// Errors of the reCAPTCHA client: a code, a short error message and a description.
inline constexpr char RecaptchaErrorDomain[] = "RecaptchaErrorDomain";
// User-info key of the error's message text.
inline constexpr char RecaptchaErrorMessageKey[] = "RecaptchaErrorMessage";

enum class RecaptchaErrorCode : int64_t {
  unknown = 0,
  networkError = 1,
  invalidSiteKey = 2,
  invalidAction = 3,
  timeout = 4,
  internalError = 5,
};

class RecaptchaError {
 public:
  static ErrorPtr make(RecaptchaErrorCode code, const std::string& errorMessage, const std::string& description);
  // The error's message text; empty for an error of another kind.
  static std::string errorMessage(const Error& error);
};

}  // namespace platform
