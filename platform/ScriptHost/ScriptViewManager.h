#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptModule.h"
#include "platform/ScriptHost/ScriptViewPropertyDescriptor.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// A module that makes the views of one script component. The component's name is the module's
// name without a trailing "Manager". Views are made and changed on the main thread.
class ScriptViewManager : public ScriptModule {
 public:
  // The properties the script may set, besides those every view has ("backgroundColor", "hidden").
  static std::vector<ScriptViewPropertyDescriptor> viewProperties() { return {}; }

  // A new view of the component.
  virtual std::shared_ptr<UIView> makeModuleView() = 0;
  // Sets a custom property; defaultView is a fresh view of the component, for values to fall back to.
  virtual void setCustomViewProperty(const std::string& name, const Value& value, const std::shared_ptr<UIView>& view,
                                     const std::shared_ptr<UIView>& defaultView) {}
};

}  // namespace platform
