/*
 * Answers lookups on a registered module class: linear, first-match searches over its methods and
 * view properties by name, and a view manager's component name derived from its script name.
 */
#include "platform/ScriptHost/ScriptModuleClass.h"

namespace platform {

std::string ScriptModuleClass::viewName() const {
  static const std::string kSuffix = "Manager";
  std::string moduleName = name();
  // The size check keeps a name that is only the suffix: "VideoManager" gives "Video", while
  // "Manager" stays "Manager".
  if (moduleName.size() > kSuffix.size() && moduleName.ends_with(kSuffix)) {
    moduleName.resize(moduleName.size() - kSuffix.size());
  }
  return moduleName;
}

const ScriptMethodDescriptor* ScriptModuleClass::method(const std::string& scriptName) const {
  for (const auto& descriptor : methods) {
    // The pointer points into methods, so it stays valid only while this class and its vector are
    // unchanged.
    if (descriptor.name() == scriptName) return &descriptor;
  }
  return nullptr;
}

const ScriptViewPropertyDescriptor* ScriptModuleClass::viewProperty(const std::string& propertyName) const {
  for (const auto& property : viewProperties) {
    if (property.name == propertyName) return &property;
  }
  return nullptr;
}

std::vector<std::string> ScriptModuleClass::viewPropertyConfig(const std::string& propertyName) const {
  const auto* property = viewProperty(propertyName);
  // An unknown property gives an empty config, the same as a property with no config.
  return property ? property->config() : std::vector<std::string>{};
}

}  // namespace platform
