/*
 * Registers the view manager and exposes three props, typed for the script host, that call the
 * matching RNAirPlay setters. Each view is made with a zero frame, leaving its size to layout.
 */
#include "media_bridge/RNAirPlayManager.h"

#include "media_bridge/RNAirPlay.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace media_bridge {

using namespace platform;

SCRIPT_REGISTER_MODULE(RNAirPlayManager);

std::vector<ScriptViewPropertyDescriptor> RNAirPlayManager::viewProperties() {
  return {exportViewProperty("activeIconColor", "NSDictionary", &RNAirPlay::setActiveIconColor),
          exportViewProperty("inactiveIconColor", "NSDictionary", &RNAirPlay::setInactiveIconColor),
          exportViewProperty("airPlayAccessibilityLabel", "NSString", &RNAirPlay::setAirPlayAccessibilityLabel)};
}

std::shared_ptr<UIView> RNAirPlayManager::makeModuleView() { return RNAirPlay::make(CGRect{}); }

}  // namespace media_bridge
