#pragma once

#include <string>

#include "platform/Cast/CastDevice.h"
#include "platform/Cast/CastSession.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/EncodableRecord.h"

namespace cast_bridge {

// The device as the script receives it: "ID", "name" when known, "hasFixedVolume", and with a session
// its device volume and mute.
class RNCastDeviceAdapter {
 public:
  struct Device {
    std::string ID;
    platform::OmittedWhenAbsent<std::string> name;
    bool hasFixedVolume = false;
    platform::OmittedWhenAbsent<bool> isMuted;
    platform::OmittedWhenAbsent<double> volume;

    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("ID", ID);
      visit("name", name);
      visit("hasFixedVolume", hasFixedVolume);
      visit("isMuted", isMuted);
      visit("volume", volume);
    }
  };

  static platform::Dictionary convert(const platform::CastDevice& device, const platform::CastSession* session);
};

}  // namespace cast_bridge
