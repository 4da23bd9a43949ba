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

  void setContentMetadata(std::string mid, double duration, double progress, bool hasActiveAd,
                          std::optional<platform::Dictionary> displayMetadata);
  void setAssetPageMetadata(std::string contentId);
  void clearContentMetadata();
  void clearAssetPageMetadata();
  // Not offered to the script: a number under key of the entry, published.
  void updatePlaybackEntry(const std::string& key, double value);
};

}  // namespace media_bridge
