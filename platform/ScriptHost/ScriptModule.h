#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptMethodDescriptor.h"

namespace platform {

class ScriptHost;
class UIView;

// Base of every script-visible module. A module class declares itself by hiding the static members
// below and registering with SCRIPT_REGISTER_MODULE in its .cpp (see ScriptModuleRegistry.h).
class ScriptModule : public NSObject {
 public:
  // The name the script sees; empty means the class name.
  static std::string scriptModuleName() { return {}; }
  // True: the host makes the instance on the main thread while it starts; else on first use.
  static bool mainQueueSetupRequired() { return false; }
  // The exported methods (exportScriptMethod).
  static std::vector<ScriptMethodDescriptor> scriptMethods() { return {}; }

  // The queue the module's methods run on; none: the host gives it a serial queue of its own.
  virtual std::shared_ptr<DispatchQueue> moduleMethodQueue() { return nullptr; }
  // Constants the script sees on the module; the host reads them once.
  virtual Dictionary moduleConstants() { return {}; }
  // Runs once the host made and owns the instance, before it connects it: where a module that hands
  // itself out (shared_from_this) finishes its creation.
  virtual void moduleDidInitialize() {}

  // Whether a running host holds this instance.
  bool isConnected() const;
  // The host that holds this instance, while it is connected.
  std::shared_ptr<ScriptHost> scriptHost() const;
  // The queue the host runs this module's methods on; none before the host connected it.
  std::shared_ptr<DispatchQueue> methodQueue() const;
  // The view under a script tag, or none (main thread, connected instance).
  std::shared_ptr<UIView> viewForScriptTag(int64_t tag) const;
  // The name the script knows this instance by; empty before a host connected it.
  std::string scriptName() const;

 private:
  friend class ScriptModuleHolder;
  void connect(const std::shared_ptr<ScriptHost>& host, std::shared_ptr<DispatchQueue> methodQueue,
               std::string scriptName);
  void disconnect();

  mutable std::mutex mutex_;  // guards the connection, set by the host and read from any thread
  std::weak_ptr<ScriptHost> host_;
  std::shared_ptr<DispatchQueue> methodQueue_;
  std::string scriptName_;
  bool connected_ = false;
};

}  // namespace platform
