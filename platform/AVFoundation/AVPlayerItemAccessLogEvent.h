#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// One entry of an item's access log: a stretch of playback of one variant. Immutable once made.
class AVPlayerItemAccessLogEvent : public NSObject {
 public:
  AVPlayerItemAccessLogEvent(Date playbackStartDate, std::string playbackType, double indicatedBitrate,
                             double indicatedAverageBitrate, double observedBitrate);

  Date playbackStartDate() const { return playbackStartDate_; }
  // "VOD" or "LIVE".
  const std::string& playbackType() const { return playbackType_; }
  // The variant's peak bits per second.
  double indicatedBitrate() const { return indicatedBitrate_; }
  // The variant's average bits per second; -1 when the media does not say.
  double indicatedAverageBitrate() const { return indicatedAverageBitrate_; }
  // Bits per second at which media arrived.
  double observedBitrate() const { return observedBitrate_; }
  // The fields on one line, for logs.
  std::string description() const;

 private:
  const Date playbackStartDate_;
  const std::string playbackType_;
  const double indicatedBitrate_;
  const double indicatedAverageBitrate_;
  const double observedBitrate_;
};

using AVPlayerItemAccessLogEventPtr = std::shared_ptr<const AVPlayerItemAccessLogEvent>;

}  // namespace platform
