#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptModule.h"

namespace platform {

// Base of the modules that send events to the script. The host exports its listener methods
// ("addListener", "removeListeners") for every subclass.
class ScriptEventEmitter : public ScriptModule {
 public:
  // The event names this module sends.
  virtual std::vector<std::string> supportedEventNames() const = 0;

  // A script listener came: the count goes up by one; from 0 to 1 starts observing.
  void addScriptListener(std::string eventName);
  // Script listeners left: the count goes down by count, not below 0; reaching 0 stops observing.
  void removeScriptListeners(double count);
  // Delivers the event to the script on its thread while this instance is connected and has
  // listeners; else drops it with a warning.
  void sendScriptEvent(const std::string& name, std::optional<Value> body = std::nullopt);

  int listenerCount() const;

  // The listener methods every emitter exports.
  static std::vector<ScriptMethodDescriptor> listenerMethods();

 protected:
  // Called when the first listener comes and after the last one leaves; nothing by default.
  virtual void startObservingEvents() {}
  virtual void stopObservingEvents() {}

 private:
  // Whether the module sends name; logs, with the module's name and the names it sends, when not.
  bool checkSupported(const std::string& name) const;

  mutable std::mutex mutex_;  // guards listenerCount_: changed on the method queue, read by senders anywhere
  int listenerCount_ = 0;
};

}  // namespace platform
