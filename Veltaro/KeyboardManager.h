#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace veltaro {

// Carries hardware key presses to the script layer as "EventOnKey" events.
class KeyboardManager : public platform::ScriptEventEmitter {
 public:
  static bool mainQueueSetupRequired() { return true; }

  // The manager made last, while the host keeps it; none before the first.
  static std::shared_ptr<KeyboardManager> shared();
  // The characters of each known key and the name the script layer gets for it.
  static const std::map<std::string, std::string>& keyNameTable();

  std::vector<std::string> supportedEventNames() const override;
  void moduleDidInitialize() override;
  bool hasListeners() const { return hasListeners_.load(); }

  // Sends {"key": name, "action": action} while the script listens and the key has a name.
  void _sendKeyboardEvent(const std::string& characters, const std::string& action);

 protected:
  void startObservingEvents() override;
  void stopObservingEvents() override;

 private:
  // Set on the module's queue by the listener hooks, read on the main thread by key presses.
  std::atomic<bool> hasListeners_{false};
};

}  // namespace veltaro
