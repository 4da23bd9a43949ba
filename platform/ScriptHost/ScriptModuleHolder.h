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
  std::shared_ptr<ScriptModule> instance(ScriptHost& host);
  // The queue the instance's methods run on; instance() must have been called.
  const std::shared_ptr<DispatchQueue>& methodQueue() const { return methodQueue_; }
  // The instance if it was made.
  std::shared_ptr<ScriptModule> existingInstance() const;
  // The module's constants, read from the instance on the first call only.
  Dictionary constants(ScriptHost& host);
  // Disconnects the instance from the host.
  void invalidate();

 private:
  void make(ScriptHost& host);

  const std::shared_ptr<const ScriptModuleClass> moduleClass_;
  std::once_flag made_;
  std::once_flag constantsRead_;
  mutable std::mutex mutex_;  // guards instance_ for existingInstance, and constants_; never held while calling out
  // Written once, under made_: whoever has passed made_ reads them without the mutex.
  std::shared_ptr<ScriptModule> instance_;
  std::shared_ptr<DispatchQueue> methodQueue_;
  Dictionary constants_;
};

}  // namespace platform
