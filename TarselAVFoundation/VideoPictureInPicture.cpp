/*
 * Keeps the picture-in-picture controller of a video's layer and relays its callbacks. setup
 * configures audio, builds a controller for the layer, sets this object as its delegate through a
 * pointer sharing the owner's lifetime, and stores it under the mutex. request copies the
 * controller out under the lock and starts or stops it only when its state differs. The four
 * delegate callbacks forward their controller to the video's events at utility priority.
 */
#include "TarselAVFoundation/VideoPictureInPicture.h"

#include <utility>

#include "TarselAVFoundation/Video.h"
#include "platform/UIKit/UIDevice.h"

namespace tarsel {

using platform::QoSClass;

namespace {

// Automatic start from inline is set only at or above this system version; below it the controller
// keeps its default.
constexpr char kPipAutomaticStartSystemVersion[] = "14.2";

}  // namespace

VideoPictureInPicture::VideoPictureInPicture(Events events) : _events(events) {}

void VideoPictureInPicture::setup(const platform::AVPlayerLayerPtr& layer, bool canStartAutomaticallyFromInline,
                                  const std::shared_ptr<const void>& owner) {
  if (!layer || !platform::AVPictureInPictureController::isPictureInPictureSupported()) return;
  Video::configureAudioSession();
  auto controller = platform::AVPictureInPictureController::make(layer);
  if (controller) {
    // An aliasing pointer: it points at this but shares ownership of owner.
    controller->setDelegate(std::shared_ptr<AVPictureInPictureControllerDelegate>(owner, this));
    if (platform::UIDevice::currentDevice()->isSystemVersionAtLeast(kPipAutomaticStartSystemVersion)) {
      controller->setCanStartPictureInPictureAutomaticallyFromInline(canStartAutomaticallyFromInline);
    }
  }
  std::lock_guard lock(_mutex);
  // Stored even when make gave no controller, which clears the previous one.
  _pipController = std::move(controller);
}

bool VideoPictureInPicture::request(bool enabled) {
  ControllerPtr controller;
  {
    std::lock_guard lock(_mutex);
    controller = _pipController;
  }
  // Without a controller nothing can start or stop: say so rather than report success.
  if (!controller) return false;
  // Already in the requested state: no call is made, and the answer is still true.
  if (controller->isPictureInPictureActive() != enabled) {
    if (enabled) {
      controller->startPictureInPicture();
    } else {
      controller->stopPictureInPicture();
    }
  }
  return true;
}

void VideoPictureInPicture::pictureInPictureControllerWillStartPictureInPicture(const ControllerPtr& controller) {
  _events.willStart.emit(controller, QoSClass::utility);
}

void VideoPictureInPicture::pictureInPictureControllerDidStartPictureInPicture(const ControllerPtr& controller) {
  _events.didStart.emit(controller, QoSClass::utility);
}

void VideoPictureInPicture::pictureInPictureControllerWillStopPictureInPicture(const ControllerPtr& controller) {
  _events.willStop.emit(controller, QoSClass::utility);
}

void VideoPictureInPicture::pictureInPictureControllerDidStopPictureInPicture(const ControllerPtr& controller) {
  _events.didStop.emit(controller, QoSClass::utility);
}

}  // namespace tarsel
