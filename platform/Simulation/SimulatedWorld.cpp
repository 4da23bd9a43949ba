/*
 * Starts the simulated services a device profile names: the licence server, each cast receiver and
 * the FaceTime call flag. One SimulatedWorld owns them until it is destroyed. Starting stops at
 * the first service that cannot start, and the string returned becomes the Result's error.
 */
#include "platform/Simulation/SimulatedWorld.h"

#include "platform/GroupActivities/GroupActivitiesSimulation.h"

namespace platform {

Result<std::unique_ptr<SimulatedWorld>, std::string> SimulatedWorld::start(const DeviceProfile& profile) {
  std::unique_ptr<SimulatedWorld> world(new SimulatedWorld);
  if (profile.licenceServerPort) {
    world->licenseServer_ = std::make_unique<LicenseServerEndpoint>();
    if (!world->licenseServer_->start(*profile.licenceServerPort)) {
      return "the licence server cannot listen on 127.0.0.1:" + std::to_string(*profile.licenceServerPort);
    }
  }
  for (const auto& wanted : profile.simulatedCastReceivers) {
    SimulatedCastReceiver::Configuration configuration;
    configuration.deviceId = wanted.deviceId;
    configuration.friendlyName = wanted.friendlyName;
    configuration.modelName = wanted.modelName;
    configuration.port = wanted.port;
    auto receiver = SimulatedCastReceiver::start(configuration);
    // On this early return the partly built world is destroyed, and its destructor stops the
    // receivers already started.
    if (!receiver) {
      const auto& error = receiver.error();
      return "the simulated cast receiver \"" + wanted.deviceId + "\" cannot start: " +
             (error ? error->localizedDescription() : std::string("no reason given"));
    }
    world->castReceivers_.push_back(std::move(*receiver));
  }
  if (profile.faceTimeCallActive) GroupActivitiesSimulation::shared().setFaceTimeCallActive(true);
  return world;
}

SimulatedWorld::~SimulatedWorld() {
  // Only the cast receivers are stopped here; the licence server is released with its unique_ptr.
  for (auto& receiver : castReceivers_) receiver->stop();
}

std::vector<std::string> SimulatedWorld::addresses() const {
  std::vector<std::string> lines;
  if (licenseServer_) {
    lines.push_back("the licence server listens on http://127.0.0.1:" + std::to_string(licenseServer_->port()) +
                    " (POST /license, GET /certificate)");
  }
  for (const auto& receiver : castReceivers_) {
    auto entry = receiver->receiverEntry();
    lines.push_back("the simulated cast receiver \"" + entry.deviceId + "\" (" + entry.friendlyName + ") listens on " +
                    entry.address + ":" + std::to_string(entry.port));
  }
  return lines;
}

}  // namespace platform
