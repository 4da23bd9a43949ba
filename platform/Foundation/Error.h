#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

// Error domains of the platform.
inline constexpr char kNSCocoaErrorDomain[] = "NSCocoaErrorDomain";
inline constexpr char kNSPOSIXErrorDomain[] = "NSPOSIXErrorDomain";

// Codes of the Cocoa domain for file operations and property lists.
inline constexpr int64_t kNSFileNoSuchFileError = 4;
inline constexpr int64_t kNSFileWriteUnknownError = 512;
inline constexpr int64_t kNSFileWriteNoPermissionError = 513;
inline constexpr int64_t kNSFileWriteInvalidFileNameError = 514;
inline constexpr int64_t kNSFileWriteFileExistsError = 516;
inline constexpr int64_t kNSFileWriteOutOfSpaceError = 640;
inline constexpr int64_t kNSFileWriteVolumeReadOnlyError = 642;
inline constexpr int64_t kNSPropertyListReadCorruptError = 3840;
inline constexpr int64_t kNSPropertyListWriteInvalidError = 3852;

// User-info keys with the platform's meanings.
inline constexpr char kNSLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char kNSLocalizedFailureReasonErrorKey[] = "NSLocalizedFailureReason";
inline constexpr char kNSLocalizedRecoverySuggestionErrorKey[] = "NSLocalizedRecoverySuggestion";
inline constexpr char kNSUnderlyingErrorKey[] = "NSUnderlyingError";
inline constexpr char kNSFilePathErrorKey[] = "NSFilePath";

// The platform error: a domain, a code and user information.
class Error {
 public:
  Error(std::string domain, int64_t code, Dictionary userInfo = {});
  static ErrorPtr make(std::string domain, int64_t code, Dictionary userInfo = {});

  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  const Dictionary& userInfo() const { return userInfo_; }

  // The user-info description, else the platform's generic sentence naming domain and code.
  std::string localizedDescription() const;
  std::string localizedFailureReason() const;
  std::string localizedRecoverySuggestion() const;
  ErrorPtr underlyingError() const;
  // "Error Domain=<domain> Code=<code> \"<localized description>\"" as the platform prints it.
  std::string description() const;

  bool operator==(const Error& other) const;

 private:
  std::string domain_;
  int64_t code_;
  Dictionary userInfo_;
};

// An error of the POSIX domain for the errno value code, described as the C library describes it.
ErrorPtr makePOSIXError(int code);

}  // namespace platform
