/*
 * Stores the fields of one access-log entry and formats them on one line for logs.
 */
#include "platform/AVFoundation/AVPlayerItemAccessLogEvent.h"

#include "platform/Foundation/Value.h"

namespace platform {

AVPlayerItemAccessLogEvent::AVPlayerItemAccessLogEvent(Date playbackStartDate, std::string playbackType,
                                                       double indicatedBitrate, double indicatedAverageBitrate,
                                                       double observedBitrate)
    : playbackStartDate_(playbackStartDate),
      playbackType_(std::move(playbackType)),
      indicatedBitrate_(indicatedBitrate),
      indicatedAverageBitrate_(indicatedAverageBitrate),
      observedBitrate_(observedBitrate) {}

std::string AVPlayerItemAccessLogEvent::description() const {
  // Numbers and the date are rendered through Value's description, so a missing average shows as
  // -1.
  return "<AVPlayerItemAccessLogEvent playbackType: " + playbackType_ +
         ", indicatedBitrate: " + Value(indicatedBitrate_).description() +
         ", indicatedAverageBitrate: " + Value(indicatedAverageBitrate_).description() +
         ", observedBitrate: " + Value(observedBitrate_).description() +
         ", playbackStartDate: " + Value(playbackStartDate_).description() + ">";
}

}  // namespace platform
