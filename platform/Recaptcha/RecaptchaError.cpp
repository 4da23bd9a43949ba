/*
 * Builds reCAPTCHA errors that carry a message and a description in their user info, and reads the
 * message back.
 */
#include "platform/Recaptcha/RecaptchaError.h"

#include "platform/Foundation/DictionaryFields.h"

namespace platform {

ErrorPtr RecaptchaError::make(RecaptchaErrorCode code, const std::string& errorMessage, const std::string& description) {
  return Error::make(RecaptchaErrorDomain, static_cast<int64_t>(code),
                     {{RecaptchaErrorMessageKey, errorMessage}, {kNSLocalizedDescriptionKey, description}});
}

std::string RecaptchaError::errorMessage(const Error& error) {
  // An error without the message key gives an empty string.
  return stringField(error.userInfo(), RecaptchaErrorMessageKey).value_or("");
}

}  // namespace platform
