#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Device/DeviceProfile.h"
#include "platform/Foundation/Result.h"
#include "platform/Simulation/LicenseServerEndpoint.h"
#include "platform/Simulation/SimulatedCastReceiver.h"

namespace platform {

// The services of the simulated world that a device profile asks for: the licence server, the cast
// receivers (listed for discovery while they run) and the FaceTime call. They run until it goes.
class SimulatedWorld {
 public:
  // Starts every service of profile; a message naming the first one that cannot listen.
  static Result<std::unique_ptr<SimulatedWorld>, std::string> start(const DeviceProfile& profile);
  ~SimulatedWorld();
  SimulatedWorld(const SimulatedWorld&) = delete;
  SimulatedWorld& operator=(const SimulatedWorld&) = delete;

  // One line per service that listens, saying where.
  std::vector<std::string> addresses() const;

 private:
  SimulatedWorld() = default;

  std::unique_ptr<LicenseServerEndpoint> licenseServer_;
  std::vector<std::shared_ptr<SimulatedCastReceiver>> castReceivers_;
};

}  // namespace platform
