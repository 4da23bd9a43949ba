/*
 * Registers the script module and maps each exported selector to a member that forwards to
 * NowPlayable. Content metadata goes through the shared instance; the asset-page activity goes
 * through its static methods, which run on the main queue.
 */
#include "media_bridge/MediaControllerBridge.h"

#include "media_bridge/NowPlayable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace media_bridge {

using namespace platform;

SCRIPT_REGISTER_MODULE(MediaControllerBridge);

std::vector<ScriptMethodDescriptor> MediaControllerBridge::scriptMethods() {
  return {
      exportScriptMethod("setContentMetadata:duration:progress:hasActiveAd:displayMetadata:",
                         &MediaControllerBridge::setContentMetadata),
      exportScriptMethod("setAssetPageMetadata:", &MediaControllerBridge::setAssetPageMetadata),
      exportScriptMethod("clearContentMetadata", &MediaControllerBridge::clearContentMetadata),
      exportScriptMethod("clearAssetPageMetadata", &MediaControllerBridge::clearAssetPageMetadata),
  };
}

void MediaControllerBridge::setContentMetadata(std::string mid, double duration, double progress, bool hasActiveAd,
                                               std::optional<Dictionary> displayMetadata) {
  // A call without display metadata passes an empty dictionary, so the entry's title, series name
  // and summary are set to empty strings.
  NowPlayable::shared()->setContentMetadata(mid, duration, progress, hasActiveAd, displayMetadata.value_or(Dictionary()));
}

void MediaControllerBridge::setAssetPageMetadata(std::string contentId) { NowPlayable::setAssetPageMetadata(contentId); }

void MediaControllerBridge::clearContentMetadata() { NowPlayable::shared()->clearContentMetadata(); }

void MediaControllerBridge::clearAssetPageMetadata() { NowPlayable::clearAssetPageMetadata(); }

// Absent from scriptMethods, so only native code calls it.
void MediaControllerBridge::updatePlaybackEntry(const std::string& key, double value) {
  NowPlayable::shared()->updatePlaybackEntry(key, value);
}

}  // namespace media_bridge
