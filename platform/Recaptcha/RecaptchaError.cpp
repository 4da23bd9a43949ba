#include "platform/Recaptcha/RecaptchaError.h"

namespace platform {

ErrorPtr RecaptchaError::make(RecaptchaErrorCode code, const std::string& errorMessage, const std::string& description) {
  return Error::make(RecaptchaErrorDomain, static_cast<int64_t>(code),
                     {{RecaptchaErrorMessageKey, errorMessage}, {kNSLocalizedDescriptionKey, description}});
}

std::string RecaptchaError::errorMessage(const Error& error) {
  const Value* message = error.userInfo().find(RecaptchaErrorMessageKey);
  return message && message->isString() ? message->asString() : std::string();
}

}  // namespace platform
