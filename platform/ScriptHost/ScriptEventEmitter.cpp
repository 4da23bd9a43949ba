/*
 * Keeps a locked count of script listeners for an emitter module. Observation starts when the
 * count goes from 0 to 1 and stops when it reaches 0. Events go to the host only while the count
 * is positive. An unsupported event name is logged, but the listener is still counted and the
 * event still sent.
 */
#include "platform/ScriptHost/ScriptEventEmitter.h"

#include <algorithm>
#include <cmath>

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptHost.h"

namespace platform {

std::vector<ScriptMethodDescriptor> ScriptEventEmitter::listenerMethods() {
  return {exportScriptMethod("addListener:", &ScriptEventEmitter::addScriptListener),
          exportScriptMethod("removeListeners:", &ScriptEventEmitter::removeScriptListeners)};
}

bool ScriptEventEmitter::checkSupported(const std::string& name) const {
  auto names = supportedEventNames();
  if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  std::string supported;
  for (const auto& each : names) supported += (supported.empty() ? "`" : ", `") + each + "`";
  std::string module = scriptName();
  NSLog("`" + name + "` is not a supported event type of " + (module.empty() ? "this module" : module) +
        ". Supported events: " + (supported.empty() ? "none" : supported) + ".");
  return false;
}

// startObservingEvents is called after the lock is released. Because mutex_ is not recursive,
// calling listenerCount or sendScriptEvent from it while the lock was held would deadlock.
void ScriptEventEmitter::addScriptListener(std::string eventName) {
  checkSupported(eventName);
  bool first;
  {
    std::lock_guard lock(mutex_);
    first = ++listenerCount_ == 1;
  }
  if (first) startObservingEvents();
}

void ScriptEventEmitter::removeScriptListeners(double count) {
  // NaN, infinities and negatives are refused. A fraction is truncated, so 2.9 removes 2, and
  // removing 5 from 3 leaves 0.
  if (!std::isfinite(count) || count < 0) {
    NSLog("removeListeners takes a count of at least 0.");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    listenerCount_ = static_cast<int>(std::max(0.0, listenerCount_ - std::trunc(count)));
    if (listenerCount_ > 0) return;
  }
  // This also runs when the count was already 0, for example after a removal of 0 with no
  // listeners.
  stopObservingEvents();
}

int ScriptEventEmitter::listenerCount() const {
  std::lock_guard lock(mutex_);
  return listenerCount_;
}

void ScriptEventEmitter::sendScriptEvent(const std::string& name, std::optional<Value> body) {
  checkSupported(name);
  auto host = scriptHost();
  if (!host || listenerCount() <= 0) {
    NSLog("Sending `" + name + "` with no listeners registered.");
    return;
  }
  host->dispatchScriptEvent(name, std::move(body));
}

}  // namespace platform
