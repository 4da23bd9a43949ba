#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVPlayerItemAccessLogEvent.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A snapshot of an item's access log: its entries, oldest first.
class AVPlayerItemAccessLog : public NSObject {
 public:
  explicit AVPlayerItemAccessLog(std::vector<AVPlayerItemAccessLogEventPtr> events);

  const std::vector<AVPlayerItemAccessLogEventPtr>& events() const { return events_; }
  // One line per entry, for logs.
  std::string description() const;

 private:
  const std::vector<AVPlayerItemAccessLogEventPtr> events_;
};

using AVPlayerItemAccessLogPtr = std::shared_ptr<const AVPlayerItemAccessLog>;

}  // namespace platform
