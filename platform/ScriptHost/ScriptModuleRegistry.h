#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ScriptHost/ScriptEventEmitter.h"
#include "platform/ScriptHost/ScriptModuleClass.h"
#include "platform/ScriptHost/ScriptValueConverter.h"
#include "platform/ScriptHost/ScriptViewManager.h"

namespace platform {

// The module classes of the process, filled before main by each module's registration.
class ScriptModuleRegistry {
 public:
  static ScriptModuleRegistry& shared();

  // Adds a class; a second class under a name already taken is refused and logged.
  void add(ScriptModuleClass moduleClass);
  std::vector<std::shared_ptr<const ScriptModuleClass>> classes() const;
  std::shared_ptr<const ScriptModuleClass> find(const std::string& name) const;

 private:
  mutable std::mutex mutex_;  // guards classes_; held only to copy or append
  std::vector<std::shared_ptr<const ScriptModuleClass>> classes_;
};

// The properties every view has, whatever its manager.
std::vector<ScriptViewPropertyDescriptor> commonViewProperties();

// Registers a module class, reading what the class declares.
template <typename Module>
void registerScriptModule(std::string className) {
  static_assert(std::is_base_of_v<ScriptModule, Module>, "a script module derives from ScriptModule");
  ScriptModuleClass moduleClass;
  moduleClass.className = std::move(className);
  moduleClass.moduleName = Module::scriptModuleName();
  moduleClass.mainQueueSetupRequired = Module::mainQueueSetupRequired();
  moduleClass.methods = Module::scriptMethods();
  if constexpr (std::is_base_of_v<ScriptEventEmitter, Module>) {
    for (auto& method : ScriptEventEmitter::listenerMethods()) moduleClass.methods.push_back(std::move(method));
  }
  if constexpr (std::is_base_of_v<ScriptViewManager, Module>) {
    moduleClass.isViewManager = true;
    moduleClass.viewProperties = commonViewProperties();
    for (auto& property : Module::viewProperties()) moduleClass.viewProperties.push_back(std::move(property));
  }
  moduleClass.make = [] { return std::static_pointer_cast<ScriptModule>(std::make_shared<Module>()); };
  ScriptModuleRegistry::shared().add(std::move(moduleClass));
}

}  // namespace platform

// Registers a module class at load time, before main. Use once, in the class's .cpp, inside its namespace.
#define SCRIPT_REGISTER_MODULE(ClassName)                                            \
  [[maybe_unused]] static const bool kScriptModuleRegistered_##ClassName = [] {     \
    ::platform::registerScriptModule<ClassName>(#ClassName);                         \
    return true;                                                                     \
  }()
