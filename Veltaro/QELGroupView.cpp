/*
 * Gives assistive technologies the view's subviews from last to first while
 * reverseAccessibilityOrder is on, and otherwise leaves element discovery to the system.
 */
#include "Veltaro/QELGroupView.h"

namespace veltaro {

std::optional<std::vector<std::shared_ptr<platform::UIView>>> QELGroupView::accessibilityElements() const {
  if (!reverseAccessibilityOrder) return std::nullopt;
  return std::vector<std::shared_ptr<platform::UIView>>(subviews().rbegin(), subviews().rend());
}

}  // namespace veltaro
