#pragma once

#include "platform/Foundation/Error.h"

namespace tarsel {

// Failures of group watching; the order fixes each case's error code.
enum class SharePlayError { invalidVideoUri, failedToActivateActivity };

inline constexpr char kSharePlayErrorDomain[] = "TarselAVFoundation.SharePlayError";

// The platform error of a case: its domain, its position as code, no user information.
platform::ErrorPtr makeError(SharePlayError error);

}  // namespace tarsel
