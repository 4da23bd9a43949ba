#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptModule.h"
#include "platform/ScriptHost/ScriptModuleClass.h"

namespace platform {

class ScriptHost;

// A host's one instance of a module class: made on first use, connected to the host with its
// method queue, constants read once.
class ScriptModuleHolder {
 public:
  explicit ScriptModuleHolder(std::shared_ptr<const ScriptModuleClass> moduleClass);

  const std::shared_ptr<const ScriptModuleClass>& moduleClass() const { return moduleClass_; }
  // The instance, made and connected on first use; a class that needs main-queue setup is made on
  // the main thread.
  std::shared_ptr<ScriptModule> instance(const std::shared_ptr<ScriptHost>& host);
  // The instance if it was made.
  std::shared_ptr<ScriptModule> existingInstance() const;
  // The module's constants, read from the instance on the first call only.
  Dictionary constants(const std::shared_ptr<ScriptHost>& host);
  // Disconnects the instance from the host.
  void invalidate();

 private:
  std::shared_ptr<ScriptModule> make(const std::shared_ptr<ScriptHost>& host);

  const std::shared_ptr<const ScriptModuleClass> moduleClass_;
  std::once_flag made_;
  std::once_flag constantsRead_;
  mutable std::mutex mutex_;  // guards instance_ and constants_ once published; never held while calling out
  std::shared_ptr<ScriptModule> instance_;
  Dictionary constants_;
};

}  // namespace platform
