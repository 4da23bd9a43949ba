/*
 * Errors hold a domain, a code and a user-info dictionary, shared as immutable objects made
 * through make. The localized accessors read string entries of the user info, and description
 * builds on localizedDescription.
 */
#include "platform/Foundation/Error.h"

#include <cstring>

#include "platform/Foundation/DictionaryFields.h"

namespace platform {

Error::Error(std::string domain, int64_t code, Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

ErrorPtr Error::make(std::string domain, int64_t code, Dictionary userInfo) {
  return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

std::string Error::localizedDescription() const {
  // An empty stored description counts as absent, so the generic sentence takes its place.
  std::string text = stringField(userInfo_, kNSLocalizedDescriptionKey).value_or("");
  if (!text.empty()) return text;
  // For example, domain NSPOSIXErrorDomain with code 2 and no description ends in
  // "(NSPOSIXErrorDomain error 2.)".
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
  return stringField(userInfo_, kNSLocalizedFailureReasonErrorKey).value_or("");
}

std::string Error::localizedRecoverySuggestion() const {
  return stringField(userInfo_, kNSLocalizedRecoverySuggestionErrorKey).value_or("");
}

ErrorPtr Error::underlyingError() const {
  const Value* value = userInfo_.find(kNSUnderlyingErrorKey);
  return value && value->isError() ? value->asError() : nullptr;
}

std::string Error::description() const {
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

bool Error::operator==(const Error& other) const {
  return domain_ == other.domain_ && code_ == other.code_ && userInfo_ == other.userInfo_;
}

ErrorPtr makePOSIXError(int code) {
  char buffer[256];
  // The message comes from the return value, which in the GNU form of strerror_r may point to
  // static text rather than buffer.
  return Error::make(kNSPOSIXErrorDomain, code, {{kNSLocalizedDescriptionKey, std::string(strerror_r(code, buffer, sizeof buffer))}});
}

}  // namespace platform
