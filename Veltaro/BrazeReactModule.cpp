/*
 * Carries script calls through to BrazeManager and carries URLs into the script layer through the
 * linking module. Process-wide state lives in one ModuleState behind its mutex: the ready instance
 * and a queue of URLs. openURL queues a URL while no instance has called reactIsReady and forwards
 * it otherwise; reactIsReady records the instance, then drains the queue. The lock is released
 * before any URL is forwarded, so a forward that leads back into openURL does not block on the
 * mutex.
 */
#include "Veltaro/BrazeReactModule.h"

#include <mutex>

#include "Veltaro/BrazeManager.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptLinking.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/UIKit/UIApplication.h"

namespace veltaro {
namespace {

using namespace platform;

struct ModuleState {
  std::mutex mutex;  // guards both values: the module's queue and the client's delegate calls meet here
  std::shared_ptr<BrazeReactModule> shared;
  std::vector<URL> pendingLinks;
};

// Allocated once and never destroyed, so the state can still be used by code that runs at process
// exit.
ModuleState& moduleState() {
  static auto* instance = new ModuleState;
  return *instance;
}

// Declares no events: the links it forwards reach the script as the linking module's events.
const ScriptEventTable<>& engagementEvents() {
  static const auto* table = new ScriptEventTable<>{};
  return *table;
}

// Hands url to the linking module's open-URL path with no options, on the calling thread; every
// caller releases the mutex first.
void forward(const URL& url) { ScriptLinking::forwardOpenURL(*UIApplication::sharedApplication(), url, {}); }

}  // namespace

SCRIPT_REGISTER_MODULE(BrazeReactModule);

// The colons in each script-visible name match the member's argument count, so changeUser:isChild:
// takes two arguments and supportedEvents none.
std::vector<ScriptMethodDescriptor> BrazeReactModule::scriptMethods() {
  return {
      exportScriptMethod("supportedEvents", &BrazeReactModule::supportedEvents),
      exportScriptMethod("reactIsReady:", &BrazeReactModule::reactIsReady),
      exportScriptMethod("setBrazeAppGroupKey:", &BrazeReactModule::setBrazeAppGroupKey),
      exportScriptMethod("changeUser:isChild:", &BrazeReactModule::changeUser),
      exportScriptMethod("showPendingIAM", &BrazeReactModule::showPendingIAM),
      exportScriptMethod("openNotificationSettings", &BrazeReactModule::openNotificationSettings),
      exportScriptMethod("updateSubscribedResources:", &BrazeReactModule::updateSubscribedResources),
  };
}

// Empty, because the table declares no events.
std::vector<std::string> BrazeReactModule::supportedEventNames() const { return engagementEvents().names(); }

// Returns a copy of the pointer under the lock: null until reactIsReady, and null again after
// resetProcessState.
std::shared_ptr<BrazeReactModule> BrazeReactModule::shared() {
  std::lock_guard lock(moduleState().mutex);
  return moduleState().shared;
}

// A copy of the queue, so the caller can read it after the lock is released.
std::vector<URL> BrazeReactModule::pendingLinks() {
  std::lock_guard lock(moduleState().mutex);
  return moduleState().pendingLinks;
}

void BrazeReactModule::openURL(const URL& url) {
  {
    std::lock_guard lock(moduleState().mutex);
    // The check and the push share one lock hold, so every queued URL was pushed before shared was
    // set, and the flush that reactIsReady runs next is sure to see it.
    if (!moduleState().shared) {
      moduleState().pendingLinks.push_back(url);
      return;
    }
  }
  forward(url);
}

// Both are cleared under one lock, so a URL still queued is dropped without being forwarded.
void BrazeReactModule::resetProcessState() {
  std::lock_guard lock(moduleState().mutex);
  moduleState().shared.reset();
  moduleState().pendingLinks.clear();
}

void BrazeReactModule::flushPendingLinks() {
  // Takes one URL per lock hold and forwards it unlocked, until the queue is empty. It pops from
  // the back, so the newest URL goes first: with A and then B queued, B is forwarded before A.
  for (;;) {
    std::optional<URL> newest;
    {
      std::lock_guard lock(moduleState().mutex);
      if (moduleState().pendingLinks.empty()) return;
      newest = moduleState().pendingLinks.back();
      moduleState().pendingLinks.pop_back();
    }
    forward(*newest);
  }
}

void BrazeReactModule::reactIsReady(std::optional<ScriptCallback> callback) {
  {
    std::lock_guard lock(moduleState().mutex);
    // shared_from_this needs this module to be owned by a shared_ptr already; the result is cast
    // to this class's pointer type.
    moduleState().shared = std::static_pointer_cast<BrazeReactModule>(shared_from_this());
  }
  // Runs after the instance is recorded, so a URL that arrives meanwhile is forwarded directly
  // instead of being queued after the drain.
  flushPendingLinks();
  // A missing or empty callback stops here, after the flush, and no answer is sent.
  if (!callback || !*callback) return;
  auto resources = BrazeManager::subscribedResources();
  // With no resources known, the callback is never called.
  if (!resources) return;
  Array identifiers;
  // Only the map's values, the resource identifiers, go to the script, in the map's iteration
  // order; the action keys are dropped.
  for (const auto& [action, resource] : *resources) identifiers.push_back(resource);
  (*callback)({Value(std::move(identifiers))});
}

void BrazeReactModule::setBrazeAppGroupKey(std::optional<std::string> key) {
  // A null key is passed on as the empty string.
  BrazeManager::setBrazeAppGroupKey(key.value_or(""));
}

void BrazeReactModule::changeUser(std::optional<std::string> externalId, bool isChild) {
  // A null id is passed on as the empty string.
  BrazeManager::changeUser(externalId.value_or(""), isChild);
}

void BrazeReactModule::showPendingIAM() { BrazeManager::showPendingInAppMessage(); }

void BrazeReactModule::openNotificationSettings() { BrazeManager::openNotificationSettings(); }

void BrazeReactModule::updateSubscribedResources(std::optional<Dictionary> translations) {
  // A null or empty dictionary never reaches the manager.
  if (!translations || translations->empty()) return;
  BrazeManager::updateSubscribedResources(*translations);
}

}  // namespace veltaro
