#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace media_bridge {

// The script layer's road to the now-playing entry and the asset-page activity ("MediaController").
class MediaControllerBridge : public platform::ScriptModule {
 public:
  static std::string scriptModuleName() { return "MediaController"; }
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // Sets the lock-screen panel's entry for content mid (a new mid starts afresh, "" clears the panel).
  void setContentMetadata(std::string mid, double duration, double progress, bool hasActiveAd,
                          std::optional<platform::Dictionary> displayMetadata);
  // Offers the title page contentId as the activity to continue on another device.
  void setAssetPageMetadata(std::string contentId);
  // Clears the lock-screen panel.
  void clearContentMetadata();
  // Withdraws the title page offered to continue.
  void clearAssetPageMetadata();
  // Not offered to the script: a number under key of the entry, published.
  void updatePlaybackEntry(const std::string& key, double value);
};

}  // namespace media_bridge
