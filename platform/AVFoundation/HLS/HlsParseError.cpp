#include "platform/AVFoundation/HLS/HlsParseError.h"

namespace platform {

std::string HlsParseError::description() const {
  if (lineNumber == 0) return message;
  return "line " + std::to_string(lineNumber) + ": " + message;
}

}  // namespace platform
