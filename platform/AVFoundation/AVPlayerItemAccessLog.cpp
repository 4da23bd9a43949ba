/*
 * Holds an immutable copy of an item's access-log entries and renders them as text.
 */
#include "platform/AVFoundation/AVPlayerItemAccessLog.h"

namespace platform {

AVPlayerItemAccessLog::AVPlayerItemAccessLog(std::vector<AVPlayerItemAccessLogEventPtr> events)
    : events_(std::move(events)) {}

std::string AVPlayerItemAccessLog::description() const {
  // One header line with the count, then one line per event in stored order.
  std::string text = "<AVPlayerItemAccessLog events: " + std::to_string(events_.size()) + ">";
  for (const auto& event : events_) text += "\n" + event->description();
  return text;
}

}  // namespace platform
