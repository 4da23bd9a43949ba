/*
 * Makes a host's single instance of a module class on demand. instance() runs make through
 * call_once: it builds the module, on the main queue when the class requires it, lets it finish
 * initializing, picks its method queue and connects it. constants() reads moduleConstants once,
 * through instance(). invalidate disconnects only an instance that was already made.
 */
#include "platform/ScriptHost/ScriptModuleHolder.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/ScriptHost/ScriptHost.h"

namespace platform {

ScriptModuleHolder::ScriptModuleHolder(std::shared_ptr<const ScriptModuleClass> moduleClass)
    : moduleClass_(std::move(moduleClass)) {}

void ScriptModuleHolder::make(ScriptHost& host) {
  std::shared_ptr<ScriptModule> module;
  if (moduleClass_->mainQueueSetupRequired && !isMainThread()) {
    // sync waits for the main queue to run the block, so capturing module by reference is sound.
    DispatchQueue::main()->sync([&] { module = moduleClass_->make(); });
  } else {
    module = moduleClass_->make();
  }
  module->moduleDidInitialize();
  auto queue = module->moduleMethodQueue();
  // With no queue of its own, a module named "Video" gets a serial queue "ScriptModule.Video".
  if (!queue) queue = DispatchQueue::make("ScriptModule." + moduleClass_->name());
  module->connect(host.shared_from_this(), queue, moduleClass_->name());
  // methodQueue_ is written inside call_once, so any caller past made_ sees it.
  methodQueue_ = std::move(queue);
  std::lock_guard lock(mutex_);
  instance_ = std::move(module);
}

std::shared_ptr<ScriptModule> ScriptModuleHolder::instance(ScriptHost& host) {
  std::call_once(made_, [&] { make(host); });
  // Read without the mutex: call_once orders this read after the write in make.
  return instance_;
}

std::shared_ptr<ScriptModule> ScriptModuleHolder::existingInstance() const {
  std::lock_guard lock(mutex_);
  return instance_;
}

Dictionary ScriptModuleHolder::constants(ScriptHost& host) {
  std::call_once(constantsRead_, [&] {
    // instance(host) makes the module first if no call has yet.
    Dictionary constants = instance(host)->moduleConstants();
    std::lock_guard lock(mutex_);
    constants_ = std::move(constants);
  });
  std::lock_guard lock(mutex_);
  return constants_;
}

void ScriptModuleHolder::invalidate() {
  // A module never made stays unmade; nothing is created just to disconnect it.
  if (auto module = existingInstance()) module->disconnect();
}

}  // namespace platform
