#pragma once

#include <cstdint>

#include "platform/Foundation/Error.h"

namespace platform {

inline constexpr char kAVFoundationErrorDomain[] = "AVFoundationErrorDomain";

// Errors of the media framework (media loading, key handling and unknown failures), in kAVFoundationErrorDomain.
class AVError {
 public:
  enum class Code : int64_t {
    unknown = -11800,
    fileFormatNotRecognized = -11828,
    invalidApplicationCertificate = -11860,
    keyRequestDataFailed = -11861,
    noContentKeyResponse = -11862,
    noKeyRequestData = -11863,
    malformedContentKeyResponse = -11864,
    contentKeyResponseNotAuthentic = -11865,
    contentKeyForOtherCertificate = -11866,
    contentKeyForOtherContent = -11867,
    contentKeyReplayed = -11868,
    contentKeyForOtherRequest = -11869,
    contentKeyNotPersistable = -11870,
    persistableKeyFromOtherDevice = -11871,
    resourceLoadingRefused = -11872,
  };

  // The error of code, with a description that says what went wrong.
  static ErrorPtr make(Code code);
};

}  // namespace platform
