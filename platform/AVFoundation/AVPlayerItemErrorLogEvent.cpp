/*
 * Stores the fields of one error-log entry and formats them on one line for logs.
 */
#include "platform/AVFoundation/AVPlayerItemErrorLogEvent.h"

#include "platform/Foundation/Value.h"

namespace platform {

AVPlayerItemErrorLogEvent::AVPlayerItemErrorLogEvent(Date date, std::string errorDomain, int64_t errorStatusCode,
                                                     std::optional<std::string> errorComment)
    : date_(date),
      errorDomain_(std::move(errorDomain)),
      errorStatusCode_(errorStatusCode),
      errorComment_(std::move(errorComment)) {}

std::string AVPlayerItemErrorLogEvent::description() const {
  // An absent comment prints as "<null>".
  return "<AVPlayerItemErrorLogEvent date: " + Value(date_).description() + ", errorDomain: " + errorDomain_ +
         ", errorStatusCode: " + std::to_string(errorStatusCode_) +
         ", errorComment: " + errorComment_.value_or("<null>") + ">";
}

}  // namespace platform
