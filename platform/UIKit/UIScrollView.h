#pragma once

#include <functional>
#include <string>

#include "platform/UIKit/UIView.h"

namespace platform {

// A view whose content scrolls. Assistive technologies read a scroll view's content together, unless
// its answer is changed. Main thread, except the replacement of an answer.
class UIScrollView : public UIView {
 public:
  using GroupingAnswer = std::function<bool(const UIScrollView& view)>;

  UIScrollView() { setShouldGroupAccessibilityChildren(true); }

  // The class's replaced answer when it has one, else the view's own.
  bool shouldGroupAccessibilityChildren() const override;

  // The runtime's method replacement: from now on every scroll view whose class is named className
  // answers shouldGroupAccessibilityChildren through answer. Any thread.
  static void replaceShouldGroupAccessibilityChildren(const std::string& className, GroupingAnswer answer);

  // The name of the view's class, as the runtime looks classes up.
  virtual std::string className() const { return "UIScrollView"; }
};

}  // namespace platform
