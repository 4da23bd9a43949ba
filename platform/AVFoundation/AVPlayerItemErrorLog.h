#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVPlayerItemErrorLogEvent.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A snapshot of an item's error log: its entries, oldest first.
class AVPlayerItemErrorLog : public NSObject {
 public:
  explicit AVPlayerItemErrorLog(std::vector<AVPlayerItemErrorLogEventPtr> events);

  const std::vector<AVPlayerItemErrorLogEventPtr>& events() const { return events_; }
  // One line per entry, for logs.
  std::string description() const;

 private:
  const std::vector<AVPlayerItemErrorLogEventPtr> events_;
};

using AVPlayerItemErrorLogPtr = std::shared_ptr<const AVPlayerItemErrorLog>;

}  // namespace platform
