/*
 * Builds the player's error dictionary from a platform error, a fallback category and the item's
 * error log. categoryOf may replace the category from the error's domain and code, and
 * underlyingErrorText appends the inner error's details; with no error, code and domain read
 * "unknown" and the given category is used.
 */
#include "TarselAVFoundation/PlayerErrorDictionary.h"

#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/NSURLError.h"

namespace tarsel {
namespace {

constexpr char kAVFoundationErrorDomain[] = "AVFoundationErrorDomain";
constexpr int64_t kDecodeFailedCode = -11821;
constexpr int64_t kFileFormatNotRecognizedCode = -11828;

// AVFoundation's decode-failed and format-not-recognised codes, and any URL-loading error,
// override given; every other error keeps it. For example an AVFoundation error with code -11828
// gives "unsupported" whatever category was passed.
std::string categoryOf(const std::string& domain, int64_t code, const std::string& given) {
  if (domain == kAVFoundationErrorDomain && code == kDecodeFailedCode) return "decode";
  if (domain == kAVFoundationErrorDomain && code == kFileFormatNotRecognizedCode) return "unsupported";
  if (domain == platform::kNSURLErrorDomain) return "network";
  return given;
}

// A user-info text of the error, "<null>" when the error has none.
std::string userInfoTextOrNull(const platform::Error& error, const char* key) {
  return platform::stringField(error.userInfo(), key).value_or("<null>");
}

std::string underlyingErrorText(const platform::Error& error) {
  const platform::ErrorPtr inner = error.underlyingError();
  // An error with no underlying error adds nothing to the message.
  if (!inner) return {};
  return ", innerErrorCode: " + std::to_string(inner->code()) + ", innerErrorDomain: " + inner->domain() +
         ", innerErrorDescription: " + inner->localizedDescription() +
         ", innerErrorFailureReason: " + userInfoTextOrNull(*inner, platform::kNSLocalizedFailureReasonErrorKey) +
         ", innerErrorRecoverySuggestion: " +
         userInfoTextOrNull(*inner, platform::kNSLocalizedRecoverySuggestionErrorKey);
}

}  // namespace

platform::Dictionary makeErrorDictionary(const platform::ErrorPtr& error, const std::string& category,
                                         const std::optional<std::string>& errorLog) {
  const std::string code = error ? std::to_string(error->code()) : "unknown";
  const std::string domain = error ? error->domain() : "unknown";
  const platform::Dictionary userInfo = error ? error->userInfo() : platform::Dictionary{};
  const std::string type = error ? categoryOf(domain, error->code(), category) : category;

  std::string message = "type: " + type + ", domain: " + domain + " code: " + code +
                        ", userInfo: " + platform::Value(userInfo).description();
  if (error) message += underlyingErrorText(*error);
  message += ", errorLog: " + errorLog.value_or("<null>");
  // Both values are strings: code is the decimal error code or "unknown", and message joins type,
  // domain, code, user info, the inner error and the error log.
  return platform::Dictionary{{"code", code}, {"message", message}};
}

}  // namespace tarsel
