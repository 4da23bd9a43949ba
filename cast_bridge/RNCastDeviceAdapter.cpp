/*
 * Turns a discovered device, with or without its live session, into the script's device
 * dictionary.
 */
#include "cast_bridge/RNCastDeviceAdapter.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCastDeviceAdapter::convert(const CastDevice& device, const CastSession* session) {
  // Without a session, or with a session that has no traits, hasFixedVolume stays false; without a
  // session, isMuted and volume stay absent.
  auto traits = session ? session->traits() : std::nullopt;
  Device converted;
  converted.ID = device.uniqueID();
  converted.name = device.friendlyName();
  converted.hasFixedVolume = traits && traits->fixedVolume;
  if (session) {
    converted.isMuted = session->currentDeviceMuted();
    converted.volume = static_cast<double>(session->currentDeviceVolume());
  }
  return toDictionary(converted);
}

}  // namespace cast_bridge
