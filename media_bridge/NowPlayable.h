#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/MediaPlayer/MPNowPlayingInfo.h"
#include "platform/UIKit/UIImage.h"

namespace media_bridge {

// Keeps the system's now-playing entry (lock screen, control centre) in step with what the script
// layer says plays, publishing it only when something changed, and publishes the asset-page
// activity of the title the user looks at. Safe from any thread.
class NowPlayable : public platform::NSObject {
 public:
  // Artwork larger than this is not read.
  static constexpr size_t kMaxArtworkBytes = 10 * 1024 * 1024;

  // The one instance of the process, made on first use.
  static std::shared_ptr<NowPlayable> shared();
  NowPlayable();

  // Updates the entry of content mid and publishes it when it changed; an empty mid clears it.
  void setContentMetadata(const std::string& mid, double duration, double progress, bool hasActiveAd,
                          const platform::Dictionary& displayMetadata);
  void clearContentMetadata();
  // Writes a number under key and publishes.
  void updatePlaybackEntry(const std::string& key, double value);
  // The player's rate (0 during an ad), published once an entry exists; kept for the entry until then.
  void updatePlaybackRate(double rate);
  // Publishes the entry again, if there is one.
  void commit();

  // The asset-page activity of contentId becomes the current one on the key window's root controller.
  static void setAssetPageMetadata(const std::string& contentId);
  static void clearAssetPageMetadata();

 private:
  // Everything below runs on _queue, which alone touches the fields.
  void clearLocked();
  void commitLocked();
  void applyRateForAdState(bool hasActiveAd);
  void updateImageFromUrl(const platform::URL& url);
  void applyImage(const std::shared_ptr<platform::UIImage>& image, const platform::URL& url);

  const std::shared_ptr<platform::DispatchQueue> _queue;
  // The artwork the current entry waits for; an image of any other URL arrives too late and is dropped.
  std::optional<platform::URL> _targetImageDownloadUrl;
  std::optional<platform::URL> _nowPlayingImageUrl;
  std::string _nowPlayingId;
  platform::MPNowPlayingInfo _nowPlayingInfo;
  std::optional<bool> _hasActiveAd;
  std::optional<double> _lastKnownRate;
};

}  // namespace media_bridge
