/*
 * Turns a SharePlayError case into a platform error under its domain.
 */
#include "TarselAVFoundation/SharePlayError.h"

namespace tarsel {

platform::ErrorPtr makeError(SharePlayError error) {
  return platform::Error::make(kSharePlayErrorDomain, static_cast<int64_t>(error));
}

}  // namespace tarsel
