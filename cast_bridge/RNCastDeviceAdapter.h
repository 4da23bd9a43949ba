#pragma once

#include "platform/Cast/CastDevice.h"
#include "platform/Cast/CastSession.h"
#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The device dictionary: "ID", "name" when known, "hasFixedVolume", and with a session its device
// volume and mute.
class RNCastDeviceAdapter {
 public:
  static platform::Dictionary convert(const platform::CastDevice& device, const platform::CastSession* session);
};

}  // namespace cast_bridge
