/*
 * Stores an option's fixed description and answers whether it has a characteristic.
 */
#include "platform/AVFoundation/AVMediaSelectionOption.h"

#include <algorithm>

namespace platform {

AVMediaSelectionOption::AVMediaSelectionOption(AVMediaType mediaType, std::optional<std::string> extendedLanguageTag,
                                               std::vector<AVMediaCharacteristic> mediaCharacteristics,
                                               std::string displayName)
    : mediaType_(std::move(mediaType)),
      extendedLanguageTag_(std::move(extendedLanguageTag)),
      mediaCharacteristics_(std::move(mediaCharacteristics)),
      displayName_(std::move(displayName)) {}

// Matches by exact, case-sensitive string equality against the characteristics given at
// construction; with an empty list every query is false.
bool AVMediaSelectionOption::hasMediaCharacteristic(const AVMediaCharacteristic& characteristic) const {
  return std::find(mediaCharacteristics_.begin(), mediaCharacteristics_.end(), characteristic) !=
         mediaCharacteristics_.end();
}

}  // namespace platform
