/*
 * Makes the framework's errors: each code gets a fixed English description, stored under the
 * localized-description key of an error in kAVFoundationErrorDomain, and the code's negative
 * enumerator value becomes the error's integer code.
 */
#include "platform/AVFoundation/AVError.h"

namespace platform {
namespace {

const char* avErrorDescription(AVError::Code code) {
  switch (code) {
    case AVError::Code::unknown:
      return "The operation could not be completed.";
    case AVError::Code::fileFormatNotRecognized:
      return "Cannot Open";
    case AVError::Code::invalidApplicationCertificate:
      return "The application certificate is not valid.";
    case AVError::Code::keyRequestDataFailed:
      return "The key request data could not be created.";
    case AVError::Code::noContentKeyResponse:
      return "The key request was finished without a content key response.";
    case AVError::Code::noKeyRequestData:
      return "The content key response answers a request that made no key request data.";
    case AVError::Code::malformedContentKeyResponse:
      return "The content key response could not be read.";
    case AVError::Code::contentKeyResponseNotAuthentic:
      return "The content key response is not authentic.";
    case AVError::Code::contentKeyForOtherCertificate:
      return "The content key response was made for another application certificate.";
    case AVError::Code::contentKeyForOtherContent:
      return "The content key response was made for other content.";
    case AVError::Code::contentKeyReplayed:
      return "The content key response was already used.";
    case AVError::Code::contentKeyForOtherRequest:
      return "The content key response was made for another key request.";
    case AVError::Code::contentKeyNotPersistable:
      return "The content key response does not allow a persistable key.";
    case AVError::Code::persistableKeyFromOtherDevice:
      return "The persistable content key was not made on this device.";
    case AVError::Code::resourceLoadingRefused:
      return "The resource loader did not load the requested resource.";
  }
  // Reached only for a Code outside the listed enumerators, for instance one cast from an integer;
  // it gives the same text as unknown.
  return "The operation could not be completed.";
}

}  // namespace

ErrorPtr AVError::make(Code code) {
  // For example, make(Code::contentKeyReplayed) gives an error with code -11868 and the
  // description "The content key response was already used."
  return Error::make(kAVFoundationErrorDomain, static_cast<int64_t>(code),
                     Dictionary{{kNSLocalizedDescriptionKey, avErrorDescription(code)}});
}

}  // namespace platform
