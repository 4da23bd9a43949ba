#pragma once

#include <string>

#include "platform/Cast/MediaTrack.h"
#include "platform/ScriptHost/EncodableRecord.h"

namespace cast_bridge {

// The text track as the script receives it: "displayName" and "language" when known, "type".
class RNCastTextTrackAdapter {
 public:
  struct TextTrack {
    platform::OmittedWhenAbsent<std::string> displayName;
    platform::OmittedWhenAbsent<std::string> language;
    std::string type;

    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("displayName", displayName);
      visit("language", language);
      visit("type", type);
    }
  };

  static TextTrack convert(const platform::MediaTrack& track);
};

}  // namespace cast_bridge
