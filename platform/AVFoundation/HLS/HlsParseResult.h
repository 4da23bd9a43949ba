#pragma once

#include "platform/AVFoundation/HLS/HlsParseError.h"
#include "platform/Foundation/Result.h"

namespace platform {

// The outcome of a fallible parse step: a value or the error that refused the input.
template <typename T>
using HlsParseResult = Result<T, HlsParseError>;

}  // namespace platform
