/*
 * Registers the script's group view and applies its two custom properties, accessibilityContainer
 * and reverseAccessibilityOrder, to the QELGroupView instances that makeModuleView creates. The
 * container's script name is turned into a number by UIAccessibilityContainerType and lowered on
 * older systems before it is set on the view.
 */
#include "Veltaro/QELGroupViewManager.h"

#include <map>

#include "Veltaro/QELGroupView.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/ScriptHost/ScriptValueConverter.h"
#include "platform/UIKit/UIDevice.h"

namespace veltaro {

using namespace platform;

SCRIPT_REGISTER_MODULE(QELGroupViewManager);

std::vector<ScriptViewPropertyDescriptor> QELGroupViewManager::viewProperties() {
  return {exportCustomViewProperty("accessibilityContainer", "UIAccessibilityAccessibilityContainerType"),
          exportCustomViewProperty("reverseAccessibilityOrder", "BOOL")};
}

uint64_t QELGroupViewManager::UIAccessibilityContainerType(const Value& value) {
  static const auto* names = new std::map<std::string, int64_t>{
      {"none", 0}, {"table", 1}, {"list", 2}, {"landmark", 3}, {"group", 4}};
  return static_cast<uint64_t>(ScriptValueConverter::convertEnumValue(value, *names, 0));
}

std::shared_ptr<UIView> QELGroupViewManager::makeModuleView() { return std::make_shared<QELGroupView>(); }

void QELGroupViewManager::setCustomViewProperty(const std::string& name, const Value& value,
                                                const std::shared_ptr<UIView>& view,
                                                const std::shared_ptr<UIView>& defaultView) {
  auto groupView = std::dynamic_pointer_cast<QELGroupView>(view);
  // Views of any other class are left untouched.
  if (!groupView) return;
  if (name == "accessibilityContainer") {
    // A null value resets the type to none (0) and does not fall back to the default view's type.
    uint64_t type = value.isNull() ? 0 : UIAccessibilityContainerType(value);
    // The semantic group came with system 13; a list is the nearest before it.
    if (type == 4 && !UIDevice::currentDevice()->isSystemVersionAtLeast("13.0")) type = 2;
    groupView->setAccessibilityContainerType(static_cast<platform::UIAccessibilityContainerType>(type));
  } else if (name == "reverseAccessibilityOrder") {
    auto fallback = std::dynamic_pointer_cast<QELGroupView>(defaultView);
    // A null value restores the default view's setting. That is false when the default view is
    // missing or is not a QELGroupView.
    groupView->reverseAccessibilityOrder = value.isNull() ? (fallback && fallback->reverseAccessibilityOrder)
                                                          : ScriptValueConverter::convertBool(value);
  }
}

}  // namespace veltaro
