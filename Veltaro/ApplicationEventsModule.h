#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace veltaro {

// Declares the application-event channel ("DEVICE_RATINGS_UPDATE", never sent) and a readiness
// handshake.
class ApplicationEventsModule : public platform::ScriptEventEmitter {
 public:
  static constexpr char kDeviceRatingsUpdate[] = "DEVICE_RATINGS_UPDATE";

  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();
  // The instance that called ready first; none before.
  static std::shared_ptr<ApplicationEventsModule> shared();

  platform::Dictionary moduleConstants() override { return constantsToExport(); }
  std::vector<std::string> supportedEventNames() const override;
  bool hasListeners() const { return hasListeners_.load(); }

  platform::Dictionary constantsToExport() const;
  // Starts counting as observed, as a first listener does.
  void startObserving() { startObservingEvents(); }
  // Stops counting as observed, as a last listener leaving does.
  void stopObserving() { stopObservingEvents(); }
  // Does nothing a script can see.
  void supportedEvents() { supportedEventNames(); }
  // The script layer is ready: the first instance to say so becomes the shared one.
  void ready();

 protected:
  void startObservingEvents() override;
  void stopObservingEvents() override;

 private:
  // Does nothing a script can see.
  void exportedConstantsToExport() { constantsToExport(); }

  std::atomic<bool> hasListeners_{false};  // set on the module's queue, read from any thread
};

}  // namespace veltaro
