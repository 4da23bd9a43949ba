/*
 * Keeps, process-wide, the first ApplicationEventsModule whose script layer called ready, and
 * gives the script host a one-event table. Listener state is tracked by overriding the emitter's
 * observe hooks around the base behaviour. Constants and supported event names are both read from
 * the same static table.
 */
#include "Veltaro/ApplicationEventsModule.h"

#include <mutex>

#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace veltaro {
namespace {

// Allocated once with new and never deleted, so it stays usable from any thread until the process
// exits, past static destruction.
struct FirstReady {
  std::mutex mutex;  // guards module, set on a module queue and read from any thread
  std::shared_ptr<ApplicationEventsModule> module;
};

FirstReady& firstReady() {
  static auto* instance = new FirstReady;
  return *instance;
}

// Declared for the script and never sent.
const platform::ScriptEventTable<>& applicationEvents() {
  // Each event name maps to itself, so the constant a script reads equals the name it listens for.
  static const auto* table = new platform::ScriptEventTable<>{
      {ApplicationEventsModule::kDeviceRatingsUpdate, ApplicationEventsModule::kDeviceRatingsUpdate},
  };
  return *table;
}

}  // namespace

SCRIPT_REGISTER_MODULE(ApplicationEventsModule);

std::vector<platform::ScriptMethodDescriptor> ApplicationEventsModule::scriptMethods() {
  using platform::exportScriptMethod;
  return {
      exportScriptMethod("constantsToExport", &ApplicationEventsModule::exportedConstantsToExport, "constantsToExport"),
      exportScriptMethod("startObserving", &ApplicationEventsModule::startObserving),
      exportScriptMethod("stopObserving", &ApplicationEventsModule::stopObserving),
      exportScriptMethod("supportedEvents", &ApplicationEventsModule::supportedEvents),
      exportScriptMethod("ready", &ApplicationEventsModule::ready),
  };
}

std::shared_ptr<ApplicationEventsModule> ApplicationEventsModule::shared() {
  std::lock_guard lock(firstReady().mutex);
  return firstReady().module;
}

std::vector<std::string> ApplicationEventsModule::supportedEventNames() const { return applicationEvents().names(); }

platform::Dictionary ApplicationEventsModule::constantsToExport() const { return applicationEvents().constants(); }

void ApplicationEventsModule::ready() {
  // Taken before locking, so the lock covers only the check and the store.
  auto self = std::static_pointer_cast<ApplicationEventsModule>(shared_from_this());
  std::lock_guard lock(firstReady().mutex);
  // Later calls, from this or any other instance, leave the first instance in place.
  if (!firstReady().module) firstReady().module = std::move(self);
}

void ApplicationEventsModule::startObservingEvents() {
  // The base emitter is updated before the flag, so hasListeners turns true only after the base
  // has started observing.
  ScriptEventEmitter::startObservingEvents();
  hasListeners_ = true;
}

void ApplicationEventsModule::stopObservingEvents() {
  ScriptEventEmitter::stopObservingEvents();
  hasListeners_ = false;
}

}  // namespace veltaro
