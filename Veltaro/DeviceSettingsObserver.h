#pragma once

#include <memory>

#include "platform/Foundation/NSObject.h"

namespace veltaro {

// The process-wide device-settings object made at launch; it observes nothing and sends nothing.
class DeviceSettingsObserver : public platform::NSObject {
 public:
  // Made on first use.
  static std::shared_ptr<DeviceSettingsObserver> shared();

  int currentMovieRating() const { return currentMovieRating_; }
  int currentTVRating() const { return currentTVRating_; }
  bool supportsDeviceRatings() const { return supportsDeviceRatings_; }

 private:
  const int currentMovieRating_ = 1000;
  const int currentTVRating_ = 1000;
  const bool supportsDeviceRatings_ = false;
};

}  // namespace veltaro
