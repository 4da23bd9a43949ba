#include "platform/ScriptHost/ScriptModuleHolder.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/ScriptHost/ScriptHost.h"

namespace platform {

ScriptModuleHolder::ScriptModuleHolder(std::shared_ptr<const ScriptModuleClass> moduleClass)
    : moduleClass_(std::move(moduleClass)) {}

std::shared_ptr<ScriptModule> ScriptModuleHolder::make(const std::shared_ptr<ScriptHost>& host) {
  std::shared_ptr<ScriptModule> module;
  if (moduleClass_->mainQueueSetupRequired && !isMainThread()) {
    DispatchQueue::main()->sync([&] { module = moduleClass_->make(); });
  } else {
    module = moduleClass_->make();
  }
  module->moduleDidInitialize();
  auto queue = module->moduleMethodQueue();
  if (!queue) queue = DispatchQueue::make("ScriptModule." + moduleClass_->name());
  module->connect(host, std::move(queue), moduleClass_->name());
  return module;
}

std::shared_ptr<ScriptModule> ScriptModuleHolder::instance(const std::shared_ptr<ScriptHost>& host) {
  if (auto existing = existingInstance()) return existing;
  std::call_once(made_, [&] {
    auto module = make(host);
    std::lock_guard lock(mutex_);
    instance_ = std::move(module);
  });
  return existingInstance();
}

std::shared_ptr<ScriptModule> ScriptModuleHolder::existingInstance() const {
  std::lock_guard lock(mutex_);
  return instance_;
}

Dictionary ScriptModuleHolder::constants(const std::shared_ptr<ScriptHost>& host) {
  std::call_once(constantsRead_, [&] {
    Dictionary constants = instance(host)->moduleConstants();
    std::lock_guard lock(mutex_);
    constants_ = std::move(constants);
  });
  std::lock_guard lock(mutex_);
  return constants_;
}

void ScriptModuleHolder::invalidate() {
  if (auto module = existingInstance()) module->disconnect();
}

}  // namespace platform
