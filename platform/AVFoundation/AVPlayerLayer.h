#pragma once

#include <memory>
#include <string>

#include "platform/AVFoundation/AVLayerVideoGravity.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/Foundation/NSKeyValueObservation.h"
#include "platform/QuartzCore/CALayer.h"

namespace platform {

// Shows a player's picture. Nothing is drawn; videoRect says where the picture of the current
// item would sit. Used on the main thread; a change of the player's item or of the item's picture
// size is taken up on the main queue. Observable key paths: "bounds", "videoRect".
class AVPlayerLayer : public CALayer {
 public:
  static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(AVPlayerPtr player);

  // Held strongly.
  const AVPlayerPtr& player() const { return player_; }
  void setPlayer(AVPlayerPtr player);
  const AVLayerVideoGravity& videoGravity() const { return videoGravity_; }
  // An unknown gravity is taken as resize-aspect.
  void setVideoGravity(AVLayerVideoGravity gravity);
  // The current item's picture fitted into bounds by the gravity; empty at the origin while there
  // is no picture.
  CGRect videoRect() const { return videoRect_; }

  void setFrame(CGRect frame) override;
  Value valueForKey(const std::string& key) const override;

 private:
  // Follows the player's current item and that item's picture size.
  void observeCurrentItem();
  void refreshVideoRect();
  std::weak_ptr<AVPlayerLayer> weakSelf();

  AVPlayerPtr player_;
  AVLayerVideoGravity videoGravity_ = AVLayerVideoGravityResizeAspect;
  CGRect videoRect_;
  std::unique_ptr<NSKeyValueObservation> currentItemObservation_;
  std::unique_ptr<NSKeyValueObservation> presentationSizeObservation_;
};

using AVPlayerLayerPtr = std::shared_ptr<AVPlayerLayer>;

}  // namespace platform
