/*
 * Links a module to the host that holds it, under one mutex. connect stores a weak reference to
 * the host, plus the method queue and the script name. disconnect clears the flag and the host but
 * keeps the queue and the name. scriptHost() hands out the host only while the module is
 * connected, the host still exists and it reports itself valid; isConnected and viewForScriptTag
 * both go through it.
 */
#include "platform/ScriptHost/ScriptModule.h"

#include "platform/ScriptHost/ScriptHost.h"

namespace platform {

void ScriptModule::connect(const std::shared_ptr<ScriptHost>& host, std::shared_ptr<DispatchQueue> methodQueue,
                           std::string scriptName) {
  std::lock_guard lock(mutex_);
  host_ = host;
  methodQueue_ = std::move(methodQueue);
  scriptName_ = std::move(scriptName);
  connected_ = true;
}

void ScriptModule::disconnect() {
  std::lock_guard lock(mutex_);
  connected_ = false;
  host_.reset();
}

bool ScriptModule::isConnected() const { return scriptHost() != nullptr; }

std::shared_ptr<ScriptHost> ScriptModule::scriptHost() const {
  std::shared_ptr<ScriptHost> host;
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return nullptr;
    // Locking the weak reference yields null once the host is gone, even if disconnect never ran.
    host = host_.lock();
  }
  // isValid is asked after the mutex is released, so the host's code never runs while it is held.
  return host && host->isValid() ? host : nullptr;
}

std::shared_ptr<DispatchQueue> ScriptModule::methodQueue() const {
  std::lock_guard lock(mutex_);
  return methodQueue_;
}

std::string ScriptModule::scriptName() const {
  std::lock_guard lock(mutex_);
  return scriptName_;
}

std::shared_ptr<UIView> ScriptModule::viewForScriptTag(int64_t tag) const {
  auto host = scriptHost();
  return host ? host->viewForScriptTag(tag) : nullptr;
}

}  // namespace platform
