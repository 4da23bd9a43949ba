#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptMethodDescriptor.h"
#include "platform/ScriptHost/ScriptViewPropertyDescriptor.h"

namespace platform {

class ScriptModule;

// What the registry knows of a module class.
struct ScriptModuleClass {
  std::string className;
  std::string moduleName;  // as the class gives it; may be empty
  bool mainQueueSetupRequired = false;
  std::vector<ScriptMethodDescriptor> methods;
  std::function<std::shared_ptr<ScriptModule>()> make;
  bool isViewManager = false;
  std::vector<ScriptViewPropertyDescriptor> viewProperties;  // of a view manager

  // The name the script sees: the module name, else the class name.
  std::string name() const { return moduleName.empty() ? className : moduleName; }
  // The component name of a view manager: its name without a trailing "Manager".
  std::string viewName() const;
  // The exported method the script calls by name, or none.
  const ScriptMethodDescriptor* method(const std::string& scriptName) const;
  // The config of a view property (type name, plus "__custom__" for a custom one); empty when unknown.
  std::vector<std::string> viewPropertyConfig(const std::string& propertyName) const;
  const ScriptViewPropertyDescriptor* viewProperty(const std::string& propertyName) const;
};

}  // namespace platform
