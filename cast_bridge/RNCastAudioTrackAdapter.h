#pragma once

#include <string>

#include "platform/Cast/MediaTrack.h"
#include "platform/ScriptHost/EncodableRecord.h"

namespace cast_bridge {

// The audio track as the script receives it: "displayName", "forcedTextLanguage", "language" when
// known, "type".
class RNCastAudioTrackAdapter {
 public:
  struct AudioTrack {
    platform::OmittedWhenAbsent<std::string> displayName;
    platform::OmittedWhenAbsent<std::string> forcedTextLanguage;
    platform::OmittedWhenAbsent<std::string> language;
    std::string type;

    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("displayName", displayName);
      visit("forcedTextLanguage", forcedTextLanguage);
      visit("language", language);
      visit("type", type);
    }
  };

  static AudioTrack convert(const platform::MediaTrack& track);
};

}  // namespace cast_bridge
