#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/UIKit/UIView.h"

namespace platform {

// A control the user taps. Main thread only.
class UIButton : public UIView {
 public:
  using UIView::UIView;

  // What a screen reader says for the button; none when unset.
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }

 private:
  std::optional<std::string> accessibilityLabel_;
};

using UIButtonPtr = std::shared_ptr<UIButton>;

}  // namespace platform
