#pragma once

#include <memory>
#include <mutex>

#include "TarselAVFoundation/Event.h"
#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/AVKit/AVPictureInPictureController.h"
#include "platform/AVKit/AVPictureInPictureControllerDelegate.h"

namespace tarsel {

// Picture in picture of a video's layer: makes the controller, starts and stops it, and reports the
// controller's callbacks through the video's four pip events.
class VideoPictureInPicture : public platform::AVPictureInPictureControllerDelegate {
 public:
  // The video's events; they belong to the video that owns this, so they outlive it.
  struct Events {
    Event<ControllerPtr>& willStart;
    Event<ControllerPtr>& didStart;
    Event<ControllerPtr>& willStop;
    Event<ControllerPtr>& didStop;
  };

  explicit VideoPictureInPicture(Events events);

  // Sets the audio session up and replaces the controller with one for layer; does nothing without
  // a layer or where the device shows no picture in picture. The controller reaches this delegate
  // through owner, so a callback keeps the owner, and with it this, alive.
  void setup(const platform::AVPlayerLayerPtr& layer, bool canStartAutomaticallyFromInline,
             const std::shared_ptr<const void>& owner);
  // Starts or stops picture in picture; false without a controller.
  bool request(bool enabled);

  void pictureInPictureControllerWillStartPictureInPicture(const ControllerPtr& controller) override;
  void pictureInPictureControllerDidStartPictureInPicture(const ControllerPtr& controller) override;
  void pictureInPictureControllerWillStopPictureInPicture(const ControllerPtr& controller) override;
  void pictureInPictureControllerDidStopPictureInPicture(const ControllerPtr& controller) override;

 private:
  const Events _events;
  // Guards _pipController; never held while calling out.
  mutable std::mutex _mutex;
  ControllerPtr _pipController;
};

}  // namespace tarsel
