#pragma once

#include <memory>
#include <mutex>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/UUID.h"

namespace platform {

// The device's advertising identifier and the user's advertising-tracking setting, simulated with the
// controls below. Any thread.
class ASIdentifierManager : public NSObject {
 public:
  static std::shared_ptr<ASIdentifierManager> sharedManager();

  bool isAdvertisingTrackingEnabled() const;
  // The device's identifier; all zeros while tracking is off, as the platform answers.
  UUID advertisingIdentifier() const;

  // Simulation: the user's setting, on by default.
  void setAdvertisingTrackingEnabled(bool enabled);
  // Simulation: how often the setting or the identifier was read since the last reset.
  int readCount() const;
  // Simulation: tracking on, a new identifier, nothing counted.
  void resetSimulation();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  bool trackingEnabled_ = true;
  UUID identifier_;
  mutable int reads_ = 0;
};

}  // namespace platform
