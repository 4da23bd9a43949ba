#pragma once

#include "platform/UIKit/UIScrollView.h"

namespace veltaro {

// Keeps the host's own scroll views from grouping their accessibility children, so assistive
// technologies read their content by position among the rest of the screen.
class QELAccessible {
 public:
  // The answer installed for the host's scroll view class: false.
  static bool shouldGroupAccessibilityChildrenOverride(const platform::UIScrollView& view);
};

}  // namespace veltaro
