/*
 * Builds a variant from its bit rates and optional attributes, moving the attribute structs in;
 * nothing is checked, so values are kept as given.
 */
#include "platform/AVFoundation/AVAssetVariant.h"

namespace platform {

AVAssetVariant::AVAssetVariant(double peakBitRate, std::optional<double> averageBitRate,
                               std::optional<VideoAttributes> videoAttributes,
                               std::optional<AudioAttributes> audioAttributes)
    : peakBitRate_(peakBitRate),
      averageBitRate_(averageBitRate),
      videoAttributes_(std::move(videoAttributes)),
      audioAttributes_(std::move(audioAttributes)) {}

}  // namespace platform
