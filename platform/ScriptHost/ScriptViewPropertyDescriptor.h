#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptArgument.h"
#include "platform/ScriptHost/ScriptMethodDescriptor.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// One view property a view manager exports: plain (set through a setter of the view) or custom
// (set through the manager's setCustomViewProperty).
struct ScriptViewPropertyDescriptor {
  std::string name;
  std::string typeName;  // "UIColor", "NSString", ...
  bool isCustom = false;
  // Plain properties: sets the value on the view; answers why it does not fit, or nothing.
  std::function<std::string(UIView& view, const Value& value)> set;

  // The type name, followed by "__custom__" for a custom property.
  std::vector<std::string> config() const {
    if (isCustom) return {typeName, "__custom__"};
    return {typeName};
  }
};

// A plain property: the script value converted to the setter's parameter, on views of class View.
template <typename View, typename T>
ScriptViewPropertyDescriptor exportViewProperty(std::string name, std::string typeName, void (View::*setter)(T)) {
  ScriptViewPropertyDescriptor descriptor{std::move(name), std::move(typeName), false, {}};
  descriptor.set = [setter](UIView& view, const Value& value) -> std::string {
    using D = std::remove_cvref_t<T>;
    auto* typed = dynamic_cast<View*>(&view);
    if (!typed) return "the view does not have this property";
    auto converted = ScriptArgument<D>::fromValue(value);
    if (!converted) return std::string("the value must be ") + ScriptArgument<D>::kTypeName + ", not " + scriptTypeName(value);
    (typed->*setter)(std::move(*converted));
    return {};
  };
  return descriptor;
}

// A custom property, handed to the manager's setCustomViewProperty as it comes.
inline ScriptViewPropertyDescriptor exportCustomViewProperty(std::string name, std::string typeName) {
  return {std::move(name), std::move(typeName), true, {}};
}

}  // namespace platform
