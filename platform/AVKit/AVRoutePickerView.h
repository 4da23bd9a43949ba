#pragma once

#include <memory>

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// The button that opens the system's list of playback routes (AirPlay receivers). Like the
// platform's, it makes its inner button only when it is first laid out. Main thread only.
class AVRoutePickerView : public UIView {
 public:
  using UIView::UIView;

  // The icon's colour while no route is in use, and while one is.
  UIColorPtr tintColor() const { return tintColor_; }
  void setTintColor(UIColorPtr color) { tintColor_ = std::move(color); }
  UIColorPtr activeTintColor() const { return activeTintColor_; }
  void setActiveTintColor(UIColorPtr color) { activeTintColor_ = std::move(color); }
  // Whether the list puts video receivers first.
  bool prioritizesVideoDevices() const { return prioritizesVideoDevices_; }
  void setPrioritizesVideoDevices(bool prioritizes) { prioritizesVideoDevices_ = prioritizes; }

  // Makes the inner button on the first layout and sizes it to the picker.
  void layoutSubviews() override;

 private:
  UIColorPtr tintColor_;
  UIColorPtr activeTintColor_;
  bool prioritizesVideoDevices_ = false;
};

using AVRoutePickerViewPtr = std::shared_ptr<AVRoutePickerView>;

}  // namespace platform
