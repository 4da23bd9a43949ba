#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptViewManager.h"

namespace veltaro {

// Makes the script layer's "QELGroupView" views and sets their accessibility container type and
// reading order.
class QELGroupViewManager : public platform::ScriptViewManager {
 public:
  static std::string scriptModuleName() { return "QELGroupView"; }
  static std::vector<platform::ScriptViewPropertyDescriptor> viewProperties();

  // A container type from its script name ("none", "table", "list", "landmark", "group") or number;
  // anything else is none.
  static uint64_t UIAccessibilityContainerType(const platform::Value& value);

  std::shared_ptr<platform::UIView> makeModuleView() override;
  void setCustomViewProperty(const std::string& name, const platform::Value& value,
                             const std::shared_ptr<platform::UIView>& view,
                             const std::shared_ptr<platform::UIView>& defaultView) override;
};

}  // namespace veltaro
