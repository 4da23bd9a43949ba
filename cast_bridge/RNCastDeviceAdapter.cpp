#include "cast_bridge/RNCastDeviceAdapter.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCastDeviceAdapter::convert(const CastDevice& device, const CastSession* session) {
  Dictionary dictionary{{"ID", device.uniqueID()}};
  if (auto name = device.friendlyName()) dictionary.set("name", *name);
  auto traits = session ? session->traits() : std::nullopt;
  dictionary.set("hasFixedVolume", traits && traits->fixedVolume);
  if (session) {
    dictionary.set("isMuted", session->currentDeviceMuted());
    dictionary.set("volume", static_cast<double>(session->currentDeviceVolume()));
  }
  return dictionary;
}

}  // namespace cast_bridge
