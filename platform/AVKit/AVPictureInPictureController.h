#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/AVKit/AVPictureInPictureControllerDelegate.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Shows a player layer's picture in a floating window. The window is simulated: starting and
// stopping run their delegate callbacks on the main queue, in the platform's order. Observable key
// path: "pictureInPictureActive" (changed on the main queue). Safe from any thread, except where
// a member says otherwise.
class AVPictureInPictureController : public NSObject {
  struct Token {};

 public:
  // Whether the device can show picture in picture (its device profile says).
  static bool isPictureInPictureSupported();
  // A controller for playerLayer; none when the device cannot show picture in picture, there is no
  // layer, or a failure is simulated.
  static std::shared_ptr<AVPictureInPictureController> make(AVPlayerLayerPtr playerLayer);
  // Simulation: while true, make answers none on every device.
  static void simulateCreationFailure(bool fails);

  AVPictureInPictureController(Token, AVPlayerLayerPtr playerLayer);

  const AVPlayerLayerPtr& playerLayer() const { return playerLayer_; }
  // Held weakly.
  void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate);
  bool canStartPictureInPictureAutomaticallyFromInline() const;
  void setCanStartPictureInPictureAutomaticallyFromInline(bool can);

  // Possible while the layer's player has an item that is ready to play. Reads the layer, so call
  // it on the main queue.
  bool isPictureInPicturePossible() const;
  bool isPictureInPictureActive() const;
  // On the main queue: will start, active, did start; when it is not possible, failed to start
  // with an error instead. Nothing while already active.
  void startPictureInPicture();
  // On the main queue: will stop, inactive, did stop. Nothing while inactive.
  void stopPictureInPicture();

  Value valueForKey(const std::string& key) const override;

 private:
  void start();
  void stop();
  std::shared_ptr<AVPictureInPictureControllerDelegate> delegate() const;
  std::shared_ptr<AVPictureInPictureController> self();

  const AVPlayerLayerPtr playerLayer_;
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  std::weak_ptr<AVPictureInPictureControllerDelegate> delegate_;
  bool canStartAutomaticallyFromInline_ = false;
  bool active_ = false;
};

using AVPictureInPictureControllerPtr = std::shared_ptr<AVPictureInPictureController>;

}  // namespace platform
