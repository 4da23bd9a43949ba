#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace veltaro {

// The script layer's road to the engagement integration, and the road of message URLs to the
// script layer: forwarded at once once the script layer said it is ready, queued before.
class BrazeReactModule : public platform::ScriptEventEmitter {
 public:
  static bool mainQueueSetupRequired() { return true; }
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // The instance that called reactIsReady last; none before the first call.
  static std::shared_ptr<BrazeReactModule> shared();
  // The URLs waiting for the script layer, oldest first.
  static std::vector<platform::URL> pendingLinks();
  // Forwards url to the script layer when it is ready, else queues it; on the calling thread.
  static void openURL(const platform::URL& url);
  // Forgets the ready instance and the queue, as a new process starts; for relaunch tests.
  static void resetProcessState();

  std::vector<std::string> supportedEventNames() const override;

  // Does nothing a script can see.
  void supportedEvents() {}
  // The callback is optional: null or nothing still flushes the pending links.
  void reactIsReady(std::optional<platform::ScriptCallback> callback);
  // Sets the service's key; a different one wipes the current client, and the next launch starts one with it.
  void setBrazeAppGroupKey(std::optional<std::string> key);
  // Sets the signed-in user (null or "": nothing changes), switching the service off for a child profile.
  void changeUser(std::optional<std::string> externalId, bool isChild);
  // Shows the next in-app message held for the script.
  void showPendingIAM();
  // Opens the app's settings.
  void openNotificationSettings();
  // Sets the notification actions' titles, {resourceIdentifier: title} (null or {}: nothing changes).
  void updateSubscribedResources(std::optional<platform::Dictionary> translations);

 private:
  static void flushPendingLinks();
};

}  // namespace veltaro
