/*
 * Keeps the process's list of module classes. shared() allocates it once and never deletes it, so
 * it is never destroyed while the process runs. add appends a class unless its script name is
 * already taken; classes copies the list, and find returns the entry with that name.
 */
#include "platform/ScriptHost/ScriptModuleRegistry.h"

#include "platform/Foundation/Log.h"

namespace platform {

ScriptModuleRegistry& ScriptModuleRegistry::shared() {
  static auto* registry = new ScriptModuleRegistry();
  return *registry;
}

void ScriptModuleRegistry::add(ScriptModuleClass moduleClass) {
  auto entry = std::make_shared<const ScriptModuleClass>(std::move(moduleClass));
  {
    std::lock_guard lock(mutex_);
    bool taken = false;
    // Compares name(), so a class with no module name competes under its class name.
    for (const auto& existing : classes_) taken = taken || existing->name() == entry->name();
    if (!taken) {
      classes_.push_back(std::move(entry));
      return;
    }
  }
  // Logging happens after the lock is released, so the mutex is held only for the search and the
  // append.
  NSLog("Script module `" + entry->name() + "` of class " + entry->className +
        " is not registered: the name is taken.");
}

std::vector<std::shared_ptr<const ScriptModuleClass>> ScriptModuleRegistry::classes() const {
  std::lock_guard lock(mutex_);
  return classes_;
}

std::shared_ptr<const ScriptModuleClass> ScriptModuleRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : classes_) {
    if (entry->name() == name) return entry;
  }
  return nullptr;
}

std::vector<ScriptViewPropertyDescriptor> commonViewProperties() {
  // registerScriptModule puts these ahead of a view manager's own properties.
  return {exportViewProperty("backgroundColor", "UIColor", &UIView::setBackgroundColor),
          exportViewProperty("hidden", "BOOL", &UIView::setHidden)};
}

}  // namespace platform
