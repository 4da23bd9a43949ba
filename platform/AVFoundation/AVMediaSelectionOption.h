#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVMediaCharacteristic.h"
#include "platform/AVFoundation/AVMediaType.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// One choice in a media-selection group (an audio language, a subtitle track). Immutable once made;
// options are told apart by identity.
class AVMediaSelectionOption : public NSObject {
 public:
  AVMediaSelectionOption(AVMediaType mediaType, std::optional<std::string> extendedLanguageTag,
                         std::vector<AVMediaCharacteristic> mediaCharacteristics, std::string displayName);

  const AVMediaType& mediaType() const { return mediaType_; }
  // The language as a BCP 47 tag ("en", "pt-BR"); none when the media names no language.
  const std::optional<std::string>& extendedLanguageTag() const { return extendedLanguageTag_; }
  const std::vector<AVMediaCharacteristic>& mediaCharacteristics() const { return mediaCharacteristics_; }
  bool hasMediaCharacteristic(const AVMediaCharacteristic& characteristic) const;
  const std::string& displayName() const { return displayName_; }

 private:
  const AVMediaType mediaType_;
  const std::optional<std::string> extendedLanguageTag_;
  const std::vector<AVMediaCharacteristic> mediaCharacteristics_;
  const std::string displayName_;
};

using AVMediaSelectionOptionPtr = std::shared_ptr<const AVMediaSelectionOption>;

}  // namespace platform
