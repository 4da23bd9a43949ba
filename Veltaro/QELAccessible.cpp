#include "Veltaro/QELAccessible.h"

namespace veltaro {

// Installed once per process, at load; the class is looked up by name, so a host without it is untouched.
[[maybe_unused]] static const bool kScrollViewGroupingReplaced = [] {
  platform::UIScrollView::replaceShouldGroupAccessibilityChildren(
      "ScriptScrollView", &QELAccessible::shouldGroupAccessibilityChildrenOverride);
  return true;
}();

bool QELAccessible::shouldGroupAccessibilityChildrenOverride(const platform::UIScrollView&) { return false; }

}  // namespace veltaro
