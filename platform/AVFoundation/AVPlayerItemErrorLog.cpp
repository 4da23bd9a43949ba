/*
 * Holds an immutable copy of an item's error-log entries and renders them as text.
 */
#include "platform/AVFoundation/AVPlayerItemErrorLog.h"

namespace platform {

AVPlayerItemErrorLog::AVPlayerItemErrorLog(std::vector<AVPlayerItemErrorLogEventPtr> events)
    : events_(std::move(events)) {}

std::string AVPlayerItemErrorLog::description() const {
  // One header line with the count, then one line per event in stored order.
  std::string text = "<AVPlayerItemErrorLog events: " + std::to_string(events_.size()) + ">";
  for (const auto& event : events_) text += "\n" + event->description();
  return text;
}

}  // namespace platform
