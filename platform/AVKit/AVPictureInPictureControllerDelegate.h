#pragma once

#include <memory>

#include "platform/Foundation/Error.h"

namespace platform {

class AVPictureInPictureController;

// Told, on the main queue, as picture in picture starts and stops. Every callback does nothing
// unless overridden.
class AVPictureInPictureControllerDelegate {
 public:
  using ControllerPtr = std::shared_ptr<AVPictureInPictureController>;

  virtual ~AVPictureInPictureControllerDelegate() = default;

  virtual void pictureInPictureControllerWillStartPictureInPicture(const ControllerPtr& controller) {}
  virtual void pictureInPictureControllerDidStartPictureInPicture(const ControllerPtr& controller) {}
  virtual void pictureInPictureControllerFailedToStartPictureInPicture(const ControllerPtr& controller,
                                                                       const ErrorPtr& error) {}
  virtual void pictureInPictureControllerWillStopPictureInPicture(const ControllerPtr& controller) {}
  virtual void pictureInPictureControllerDidStopPictureInPicture(const ControllerPtr& controller) {}
};

}  // namespace platform
