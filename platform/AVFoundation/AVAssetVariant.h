#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CMFormatDescription.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// One encoding of an asset's media that playback can switch between, by its bit rates and picture.
// Immutable once made.
class AVAssetVariant : public NSObject {
 public:
  struct VideoAttributes {
    CGSize presentationSize;                  // picture size in pixels
    std::vector<FourCharCode> codecTypes;     // video codecs ("avc1", "hvc1")
    std::optional<double> nominalFrameRate;   // frames per second, when the media says
  };
  struct AudioAttributes {
    std::vector<FourCharCode> formatIDs;      // audio codecs ("mp4a", "ac-3")
  };

  AVAssetVariant(double peakBitRate, std::optional<double> averageBitRate, std::optional<VideoAttributes> videoAttributes,
                 std::optional<AudioAttributes> audioAttributes);

  // Bits per second at the busiest moment, which bandwidth limits are compared with.
  double peakBitRate() const { return peakBitRate_; }
  // Bits per second over the whole title; none when the media does not say.
  const std::optional<double>& averageBitRate() const { return averageBitRate_; }
  // None for an audio-only variant.
  const std::optional<VideoAttributes>& videoAttributes() const { return videoAttributes_; }
  const std::optional<AudioAttributes>& audioAttributes() const { return audioAttributes_; }

 private:
  const double peakBitRate_;
  const std::optional<double> averageBitRate_;
  const std::optional<VideoAttributes> videoAttributes_;
  const std::optional<AudioAttributes> audioAttributes_;
};

using AVAssetVariantPtr = std::shared_ptr<const AVAssetVariant>;

}  // namespace platform
