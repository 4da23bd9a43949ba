/*
 * Declares a view manager that asks to be set up on the main queue and lists the script props of
 * the views it makes.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ScriptHost/ScriptViewManager.h"

namespace media_bridge {

// Makes the script's "RNAirPlay" views.
class RNAirPlayManager : public platform::ScriptViewManager {
 public:
  static bool mainQueueSetupRequired() { return true; }
  static std::vector<platform::ScriptViewPropertyDescriptor> viewProperties();

  std::shared_ptr<platform::UIView> makeModuleView() override;
};

}  // namespace media_bridge
