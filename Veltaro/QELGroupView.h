#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/UIKit/UIView.h"

namespace veltaro {

// A view that shapes how assistive technologies read its children. Main thread.
class QELGroupView : public platform::UIView {
 public:
  bool reverseAccessibilityOrder = false;

  // The subviews from the last to the first while reverseAccessibilityOrder is on; else none, so the
  // system finds the elements itself.
  std::optional<std::vector<std::shared_ptr<platform::UIView>>> accessibilityElements() const override;
};

}  // namespace veltaro
