/*
 * Formats parse errors for display and logs the errors of skipped tags.
 */
#include "platform/AVFoundation/HLS/HlsParseError.h"

#include "platform/Foundation/Log.h"

namespace platform {

std::string HlsParseError::description() const {
  if (lineNumber == 0) return message;
  return "line " + std::to_string(lineNumber) + ": " + message;
}

void HlsParseError::logSkippedTag() const { NSLog("HLS: ignoring a tag, " + description()); }

}  // namespace platform
